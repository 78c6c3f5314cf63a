// The main window's life in the tray: the load sequence's tray steps, going to the tray by
// minimizing or "close", the popup menu, restoring, and the two ways out.
#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "platform/common/inet_address.h"
#include "platform/shell.h"

namespace tvl::app {
namespace {

class TrayIntegration : public test::AppTest {
 protected:
  // The stored "done" marker keeps the first-run notice from appearing, so only the main window is
  // in play.
  void SetUp() override {
    AppTest::SetUp();
    Put("showwarning.inf", "done\r\n");
  }

  // The tip of the one icon shown; fails the test when there is not exactly one.
  std::string ShownTip() {
    const platform::NotifyIconBytes* shown = shell_.Shown();
    if (shown == nullptr) {
      ADD_FAILURE() << shell_.icons.size() << " icons shown";
      return {};
    }
    // The raw bytes the fake shell received are decoded back into the structure, so that its tip
    // can be read.
    const platform::NotifyIconData data = platform::DecodeNotifyIconData(*shown);
    std::string tip;
    // szTip is a fixed UTF-16 array. Copying stops at the first NUL, and each unit is narrowed to
    // char, which holds for the plain caption checked here.
    for (char16_t c : data.szTip) {
      if (c == u'\0') break;
      tip += static_cast<char>(c);
    }
    return tip;
  }
  static void Click(frmmain& window, std::string_view name) {
    // Find gives a pointer, and the dynamic_cast yields null for anything but a menu item. Other
    // names are then taken as command buttons through Get.
    if (auto* item = dynamic_cast<test::FakeMenuItem*>(window.Form().Find(name))) {
      item->Click();
    } else {
      window.Form().Get<test::FakeCommandButton>(name).Click();
    }
  }
};

TEST_F(TrayIntegration, StartsShownWithOneIconCarryingTheCaption) {
  auto window = Start();
  EXPECT_TRUE(window->Form().Visible());
  EXPECT_EQ(ShownTip(), "Tarvolink (including cellphones)");
  EXPECT_NE(window->SysTray->Icon(), 0);
  EXPECT_EQ(window->SysTray->AnimationFrame(), 0);  // no globe.ani at the fake program directory
}

TEST_F(TrayIntegration, HideAtStartupStartsInTheTray) {
  // A 1 on the first line ticks Check2, which sends the window to the tray during load.
  Put("defaults.inf", " 1 \r\n 0 \r\n1\r\n1\r\n");
  auto window = Start();
  EXPECT_TRUE(window->WentToTrayAtLoad());
  EXPECT_FALSE(window->Form().Visible());
  EXPECT_FALSE(toolkit_.TaskVisible());
  EXPECT_EQ(ShownTip(), "Tarvolink (including cellphones)");
}

TEST_F(TrayIntegration, AGreyedHideAtStartupDoesNotGoToTheTray) {
  // A stored 2 is kept as Check2's greyed value, and it does not count as ticked for going to the
  // tray.
  Put("defaults.inf", " 2 \r\n 0 \r\n1\r\n1\r\n");
  auto window = Start();
  EXPECT_TRUE(window->Form().Visible());
  EXPECT_EQ(window->Form().Get<toolkit::CheckBox>("Check2").Value(), 2);
}

TEST_F(TrayIntegration, CloseAndMinimizingGoToTheTrayWithOneIconAndTheTickerOn) {
  auto window = Start();
  auto& timer = window->Form().Get<toolkit::Timer>("Timer1");
  for (const char* how : {"close", "minimize"}) {
    SCOPED_TRACE(how);
    // The ticker is switched off before each round, so the check below shows that going to the
    // tray switched it back on.
    timer.SetEnabled(false);
    if (std::string_view(how) == "close") {
      Click(*window, "Command2");
    } else {
      window->Form().SetWindowState(toolkit::vbMinimized);
    }
    EXPECT_FALSE(window->Form().Visible());
    EXPECT_EQ(window->Form().WindowState(), toolkit::vbMinimized);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(shell_.icons.size(), 1u);
    // Restoring gives back the window, its normal state and its taskbar entry, and it still leaves
    // one icon rather than adding a second.
    Click(*window, "mnuRestore");
    EXPECT_TRUE(window->Form().Visible());
    EXPECT_EQ(window->Form().WindowState(), toolkit::vbNormal);
    EXPECT_TRUE(toolkit_.TaskVisible());
    EXPECT_EQ(shell_.icons.size(), 1u);
  }
}

TEST_F(TrayIntegration, ARightButtonReleaseOpensThePopupMenu) {
  auto window = Start();
  auto& hook = *static_cast<test::FakePictureBox*>(window->SysTray->PictureHook());
  // The mouse message travels in the hook's X coordinate, multiplied by 15. 516 and 517 are the
  // right button's press and release, and only the release may open the popup.
  for (std::uint32_t message : {516u, 517u}) {
    hook.MouseMove(0, 0, static_cast<float>(message * 15), 0);
  }
  EXPECT_EQ(dynamic_cast<test::FakeForm&>(window->Form()).popups,
            std::vector<std::string>{"mnuPopup"});
}

// Each block starts its own window: exit ends the toolkit, while Unload only stops the ticker.
// Both remove the icon.
TEST_F(TrayIntegration, TheWaysOutRemoveTheIcon) {
  {
    auto window = Start();
    Click(*window, "mnuExit");
    EXPECT_TRUE(shell_.icons.empty());
    EXPECT_EQ(toolkit_.ended, 1);
  }
  {
    auto window = Start();
    window->Form().Unload();
    EXPECT_TRUE(shell_.icons.empty());
    EXPECT_FALSE(window->Form().Get<toolkit::Timer>("Timer1").Enabled());
  }
}

TEST_F(TrayIntegration, WithoutANotificationAreaTheWindowStaysReachable) {
  // With no notification area, a start meant for the tray leaves the window minimized, visible and
  // on the taskbar.
  shell_.trayAvailable = false;
  Put("defaults.inf", " 1 \r\n 0 \r\n1\r\n1\r\n");
  auto window = Start();
  EXPECT_FALSE(window->WentToTrayAtLoad());
  EXPECT_TRUE(window->Form().Visible());
  EXPECT_EQ(window->Form().WindowState(), toolkit::vbMinimized);
  EXPECT_TRUE(toolkit_.TaskVisible());
}

TEST_F(TrayIntegration, StartedBeforeTheTaskbarTheWindowWaitsOnItAndThenGoesToTheTray) {
  // The shell refuses each icon until AcceptAddsAgain is called. Until then the window waits
  // minimized on the taskbar, and afterwards it hides behind the new icon.
  shell_.refuseAdd = true;
  Put("defaults.inf", " 1 \r\n 0 \r\n1\r\n1\r\n");
  auto window = Start();
  EXPECT_FALSE(window->WentToTrayAtLoad());
  EXPECT_TRUE(window->Form().Visible());
  EXPECT_EQ(window->Form().WindowState(), toolkit::vbMinimized);
  EXPECT_TRUE(toolkit_.TaskVisible());
  EXPECT_TRUE(shell_.icons.empty());

  shell_.AcceptAddsAgain();  // the taskbar announces itself
  EXPECT_EQ(ShownTip(), "Tarvolink (including cellphones)");
  EXPECT_FALSE(window->Form().Visible());
  EXPECT_FALSE(toolkit_.TaskVisible());
  Click(*window, "mnuRestore");
  EXPECT_TRUE(window->Form().Visible());
  EXPECT_EQ(window->Form().WindowState(), toolkit::vbNormal);
}

TEST_F(TrayIntegration, WithoutAHookBoxNothingBreaksAndTheWindowIsNotStranded) {
  // The hook picture box cannot be added (load step 9 fails): no icon can ever show.
  toolkit_.onDoEvents = [&] { toolkit_.forms.front()->refuseAddPictureBox = true; };
  auto window = Start();
  EXPECT_TRUE(window->Form().Visible());
  EXPECT_TRUE(shell_.icons.empty());
  // With no icon to come back through, "close" leaves the window visible rather than stranding it
  // hidden.
  Click(*window, "Command2");
  EXPECT_TRUE(window->Form().Visible());
  Click(*window, "mnuRestore");
  Click(*window, "mnuExit");
  EXPECT_EQ(toolkit_.ended, 1);
}

TEST_F(TrayIntegration, InTheTrayTheTickerWakesOnlyToProbeAndIsUpToDateWhenRestored) {
  Put("defaults.inf", " 1 \r\n 1 \r\n1\r\n1\r\n");
  auto window = Start();
  ASSERT_FALSE(window->Form().Visible());
  auto& timer = window->Form().Get<test::FakeTimer>("Timer1");
  // A minute and a bit in the tray: every wake sends one echo request, and no tick goes by
  // without its address drawn.
  const auto start = toolkit_.now;
  // RunUntil moves the fake clock to the end time and returns how many times the timer fired. Each
  // wake must have sent exactly one echo request.
  const int wakes = timer.RunUntil(toolkit_.now, start + std::chrono::milliseconds(61'550));
  EXPECT_EQ(static_cast<std::size_t>(wakes), echo_.sent.size());
  Click(*window, "mnuRestore");
  ASSERT_TRUE(window->Form().Visible());

  // The same 615 ticks of the 100 ms ticker, one by one.
  keepalive::KeepAliveFields fields;
  keepalive::Rnd rnd;
  std::vector<std::string> probed;
  for (int tick = 0; tick < 615; ++tick) {
    // A default Rnd must give the same sequence as the window's, or the replayed addresses would
    // not match the ones probed.
    if (keepalive::Advance(fields, rnd, true).probe) probed.push_back(fields.ipaddy);
  }
  ASSERT_EQ(echo_.sent.size(), probed.size());
  for (std::size_t i = 0; i < probed.size(); ++i) {
    // Addresses are compared after parsing, so a probe counts only if it went to the very address
    // its tick drew.
    EXPECT_EQ(echo_.sent[i].address, platform::ParseInetAddress(probed[i].c_str())) << probed[i];
  }
  // The window's fields equal the replayed state, so the ticks skipped while asleep were all
  // applied by the time it was restored.
  EXPECT_EQ(window->keepAlive.ipaddy, fields.ipaddy);
  EXPECT_EQ(window->keepAlive.TIME_IP, fields.TIME_IP);
  EXPECT_EQ(window->keepAlive.delay_loop, fields.delay_loop);
  EXPECT_EQ(window->keepAlive.master_pause, fields.master_pause);
  for (int n = 1; n <= 5; ++n) {
    // Only the light numbered TIME_IP is lit; each of the other four stays dark.
    EXPECT_EQ(window->Form().Get<toolkit::OptionButton>("Option" + std::to_string(n)).BackColour(),
              n == fields.TIME_IP ? keepalive::kLightLit : keepalive::kLightDark);
  }
  // Shown, it ticks every 100 ms again.
  const int shownTicks =
      timer.RunUntil(toolkit_.now, toolkit_.now + std::chrono::milliseconds(1'000));
  // Shown again, 1,000 ms at the 100 ms interval gives 10 ticks.
  EXPECT_EQ(shownTicks, 10);
}

}  // namespace
}  // namespace tvl::app
