#include "app/frmmain.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/app_fixture.h"
#include "app/frmmain_layout.h"

namespace tvl::app {
namespace {

class FrmmainTest : public test::AppTest {
 protected:
  static test::FakeForm& FormOf(frmmain& window) {
    return dynamic_cast<test::FakeForm&>(window.Form());
  }
  template <class T>
  static T& Control(frmmain& window, std::string_view name, int index = -1) {
    return window.Form().Get<T>(name, index);
  }
  static std::vector<toolkit::Colour> Lights(frmmain& window) {
    std::vector<toolkit::Colour> colours;
    for (const toolkit::OptionButton* light : MainWindowLights(window.Form())) {
      colours.push_back(light->BackColour());
    }
    return colours;
  }
};

TEST_F(FrmmainTest, ASecondInstanceEndsBeforeAnythingIsReadOrShown) {
  Put("defaults.inf", " 1 \r\n 1 \r\n1\r\n1\r\n");
  process_.anotherRuns = true;
  auto window = Start();
  EXPECT_EQ(process_.endedNow, 1);
  EXPECT_TRUE(window->EndedAtLoad());
  EXPECT_FALSE(window->Form().Visible());
  EXPECT_EQ(window->Notice(), nullptr);
  EXPECT_EQ(Control<toolkit::CheckBox>(*window, "Check1").Value(), 0);
  EXPECT_EQ(Control<toolkit::Label>(*window, "Label10").Caption(), "local computer");
  EXPECT_EQ(Lights(*window).back(), kGreen);  // the lights were not even turned off
  EXPECT_FALSE(Control<toolkit::Timer>(*window, "Timer1").Enabled());
  EXPECT_EQ(toolkit_.yields, 0);
}

TEST_F(FrmmainTest, TheLoadSequenceRunsItsStepsInOrder) {
  Put("defaults.inf", " 0 \r\n 1 \r\n1\r\n1\r\n");
  // What stands when the sequence yields (step 6): steps 2 to 5 done, the notice not yet shown.
  std::vector<std::string> atYield;
  toolkit_.onDoEvents = [&] {
    auto* form = toolkit_.forms.front();
    atYield = {form->Get<toolkit::Label>("Label10").Caption(),
               form->Get<toolkit::Label>("Label11").Caption(),
               std::to_string(form->Get<toolkit::CheckBox>("Check1").Value()),
               std::to_string(form->Get<toolkit::OptionButton>("Option5").BackColour()),
               std::to_string(toolkit_.forms.size())};
  };
  auto window = Start();
  EXPECT_EQ(atYield,
            (std::vector<std::string>{"LAPTOP", "alice", "1", std::to_string(kDarkGrey), "1"}));
  EXPECT_EQ(toolkit_.yields, 1);
  EXPECT_EQ(Lights(*window), std::vector<toolkit::Colour>(5, kDarkGrey));
  ASSERT_NE(window->Notice(), nullptr);
  EXPECT_TRUE(window->Notice()->Open());
  EXPECT_TRUE(Control<toolkit::Timer>(*window, "Timer1").Enabled());
  EXPECT_TRUE(window->Form().Visible());
  EXPECT_EQ(process_.endedNow, 0);
}

TEST_F(FrmmainTest, FailuresFromTheNamesOnArePassedOver) {
  system_.computer.assign(300, 'x');  // no room for the NUL: the lookup fails
  system_.user = "a-fifteen-chars";   // 15 characters do not fit the buffer
  Put("defaults.inf", "junk\r\nmore junk\r\n");
  Put("showwarning.inf", "done\r\n");
  auto window = Start();
  EXPECT_EQ(Control<toolkit::Label>(*window, "Label10").Caption(), "local computer");
  EXPECT_EQ(Control<toolkit::Label>(*window, "Label11").Caption(), "normal user");
  EXPECT_EQ(Control<toolkit::CheckBox>(*window, "Check1").Value(), 0);
  EXPECT_EQ(Control<toolkit::CheckBox>(*window, "Check2").Value(), 0);
  EXPECT_EQ(window->Notice(), nullptr);
  EXPECT_TRUE(Control<toolkit::Timer>(*window, "Timer1").Enabled());
  EXPECT_TRUE(toolkit_.boxes.empty());
}

TEST_F(FrmmainTest, NoFurtherTickRunsWhileAProbeBoxIsOpen) {
  Put("defaults.inf", " 0 \r\n 1 \r\n1\r\n1\r\n");
  Put("showwarning.inf", "done\r\n");
  auto window = Start();
  auto& timer = Control<test::FakeTimer>(*window, "Timer1");
  echo_.startFails = true;
  std::string addressWhileOpen;
  toolkit_.onMsgBox = [&] {
    // The box's nested event loop: due ticks arrive.
    for (int i = 0; i < 12; ++i) timer.Tick();
    addressWhileOpen = window->keepAlive.ipaddy;
  };
  for (int i = 0; i < 6; ++i) timer.Tick();
  EXPECT_EQ(toolkit_.boxes.size(), 1u);
  EXPECT_EQ(window->keepAlive.master_pause, 1);
  EXPECT_EQ(addressWhileOpen, window->keepAlive.ipaddy);
  toolkit_.onMsgBox = nullptr;
  for (int i = 0; i < 6; ++i) timer.Tick();
  EXPECT_EQ(toolkit_.boxes.size(), 2u);
}

TEST_F(FrmmainTest, TheProbeRunsAgainstTheAddressOfItsOwnTick) {
  Put("defaults.inf", " 0 \r\n 1 \r\n1\r\n1\r\n");
  auto window = Start();
  auto& timer = Control<test::FakeTimer>(*window, "Timer1");
  for (int i = 0; i < 6; ++i) timer.Tick();
  ASSERT_EQ(echo_.sent.size(), 1u);
  EXPECT_EQ(Control<toolkit::TextBox>(*window, "Text1").Text(), window->keepAlive.ipaddy);
  EXPECT_EQ(echo_.sent[0].payload, "Text1");
}

TEST_F(FrmmainTest, TheProductPageOpensThroughItsCommandLine) {
  auto window = Start();
  Control<test::FakeCommandButton>(*window, "Command4").Click();
  ASSERT_EQ(process_.started.size(), 1u);
  EXPECT_EQ(process_.started[0].commandLine, "explorer.exe http://www.tarvolink.example/TVL.html");
  EXPECT_EQ(process_.started[0].windowStyle, 3);
  EXPECT_TRUE(toolkit_.boxes.empty());

  process_.startResult = Failure{"xdg-open: No such file or directory"};
  Control<test::FakeCommandButton>(*window, "Command4").Click();
  ASSERT_EQ(toolkit_.boxes.size(), 1u);
  EXPECT_NE(toolkit_.boxes[0].prompt.find("http://www.tarvolink.example/TVL.html"),
            std::string::npos);
  EXPECT_NE(toolkit_.boxes[0].prompt.find("No such file or directory"), std::string::npos);
}

TEST_F(FrmmainTest, UnloadStopsTheTickerAndExitEndsTheProcess) {
  auto window = Start();
  window->Form().Unload();
  EXPECT_FALSE(Control<toolkit::Timer>(*window, "Timer1").Enabled());
  EXPECT_EQ(toolkit_.ended, 0);
  Control<test::FakeMenuItem>(*window, "mnuExit").Click();
  EXPECT_EQ(toolkit_.ended, 1);
}

// At the first start the notice, shown by the load sequence, is brought in front of the main
// window shown after it, once; a window that goes to the tray leaves it in front anyway.
TEST_F(FrmmainTest, TheNoticeStandsInFrontOfTheMainWindowWhenBothFirstAppear) {
  struct Case {
    const char* stored;
    std::vector<std::string> appearances;
  };
  const std::vector<Case> cases{
      {" 0 \r\n 0 \r\n1\r\n1\r\n", {"show msgstart", "show frmmain", "front msgstart"}},
      {" 1 \r\n 0 \r\n1\r\n1\r\n", {"show msgstart"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Put("defaults.inf", c.stored);
    std::remove("showwarning.inf");
    toolkit_.appearances.clear();
    auto window = Start();
    EXPECT_EQ(toolkit_.appearances, c.appearances);
  }
}

// The session ends the program while it loads: the window is unloaded at the one point where the
// load sequence lets events run (step 6). Whether the window was to be shown or to go to the
// tray, and with the notice due, the end stands: no icon, no ticker, no window, no notice to keep
// the process alive.
TEST_F(FrmmainTest, AnUnloadDuringTheLoadSequenceIsFinal) {
  for (const char* stored : {" 0 \r\n 0 \r\n1\r\n1\r\n", " 1 \r\n 1 \r\n1\r\n1\r\n"}) {
    SCOPED_TRACE(stored);
    Put("defaults.inf", stored);
    std::remove("showwarning.inf");
    toolkit_.onDoEvents = [this] { toolkit_.forms.front()->Unload(); };
    auto window = Start();
    EXPECT_TRUE(FormOf(*window).Unloaded());
    EXPECT_EQ(FormOf(*window).ShowCount(), 0);
    EXPECT_FALSE(window->Form().Visible());
    EXPECT_FALSE(Control<toolkit::Timer>(*window, "Timer1").Enabled());
    EXPECT_TRUE(shell_.icons.empty());
    EXPECT_EQ(window->Notice(), nullptr);
    EXPECT_EQ(toolkit_.forms.size(), 1u);
    // Nothing that comes later brings the ticker back.
    FormOf(*window).SetWindowState(toolkit::vbMinimized);
    EXPECT_FALSE(Control<toolkit::Timer>(*window, "Timer1").Enabled());
    EXPECT_TRUE(shell_.icons.empty());
  }
}

}  // namespace
}  // namespace tvl::app
