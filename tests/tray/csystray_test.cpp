/*
 * Checks CSysTray against the fake shell and toolkit: the 88-byte record it sends, its hidden hook
 * picture box, the fixed-width tip, and mouse messages decoded from the hook box's MouseMove X
 * position. Further tests cover the re-entry guard, the default double click, repeated adds and
 * removals, a shell that refuses adds until it announces itself, and the panel ending and
 * starting. They finish with whether the frame's minimize and close are offered and with calls
 * made with no window or after the object is gone.
 */
#include "tray/csystray.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "support/cursor_builder.h"
#include "tray/tray_fixture.h"

namespace tvl::tray {
namespace {

using namespace tvl::test;

using platform::NIM_ADD;
using platform::NIM_DELETE;
using platform::NIM_MODIFY;

// Reads four bytes little-endian; the top byte is cast first because an int shifted 24 places can
// overflow.
std::uint32_t Field(const platform::NotifyIconBytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::string TipBytes(const platform::NotifyIconBytes& b) {
  // The tip fills offsets 24 to 87: 24 + 64 = 88, the record's whole size.
  return std::string(reinterpret_cast<const char*>(b.data()) + 24, 64);
}

TEST_F(TrayTest, NewObjectHoldsTheInitialRecordAndShowsNothing) {
  // A new record has no icon and an empty tip, and the default double click is on.
  EXPECT_EQ(tray->Icon(), 0);
  EXPECT_EQ(tray->ToolTip(), "");
  EXPECT_TRUE(tray->DefaultDblClk());
  tray->SetSourceWindow(&form);
  // Attaching the window alone adds nothing to the shell.
  EXPECT_TRUE(shell.icons.empty());

  // The record goes out as 88 little-endian bytes.
  tray->ChangeToolTip("");
  // Before a window was attached nothing reached the shell, so this modify is the first call.
  ASSERT_EQ(shell.calls.size(), 1u);
  const auto& bytes = shell.calls[0].bytes;
  EXPECT_EQ(shell.calls[0].message, NIM_MODIFY);
  EXPECT_EQ(Field(bytes, 0), 88u);
  // Offset 4 holds the hook box's window handle, which must be non-zero for the shell to report to
  // it.
  EXPECT_EQ(Field(bytes, 4), Hook().HWnd());
  EXPECT_NE(Field(bytes, 4), 0u);
  EXPECT_EQ(Field(bytes, 8), 1u);
  EXPECT_EQ(Field(bytes, 12), 7u);
  // Offset 16 holds 512, which the decoder test below shows raises no event.
  EXPECT_EQ(Field(bytes, 16), 512u);
  // Offset 20 is the icon handle, still 0.
  EXPECT_EQ(Field(bytes, 20), 0u);
  // An empty tip is a NUL followed by 63 spaces.
  EXPECT_EQ(TipBytes(bytes), std::string(1, '\0') + std::string(63, ' '));
}

TEST_F(TrayTest, HookPictureBoxIsHiddenPersistentAndHoldsTheWindowIcon) {
  tray->SetSourceWindow(&form);
  // The tray finds its hook box on the form by the name pbPictureHook.
  ASSERT_EQ(form.Find("pbPictureHook"), tray->PictureHook());
  EXPECT_FALSE(Hook().Visible());
  EXPECT_TRUE(Hook().AutoRedraw());
  EXPECT_TRUE(Hook().AutoSize());
  // The hook box starts out showing the window's own icon.
  EXPECT_EQ(Hook().GetPicture().handle, form.icon->handle);
  EXPECT_EQ(tray->Record().hWnd, Hook().HWnd());
}

// Tips shorter than 64 bytes end with a NUL and are padded with spaces to 64; 63 bytes end with
// the NUL alone; 64 bytes have no NUL; longer ones are cut to 64.
TEST_F(TrayTest, TipFollowsTheFixedWidthRule) {
  const std::string s63(63, 'a');
  const std::string s64(64, 'b');
  const std::string s70 = std::string(64, 'c') + "dddddd";
  struct Case {
    std::string tip;
    std::string bytes;
  } cases[] = {
      {"Tarvolink (including cellphones)",
       "Tarvolink (including cellphones)" + std::string(1, '\0') + std::string(31, ' ')},
      {s63, s63 + std::string(1, '\0')},
      {s64, s64},
      {s70, std::string(64, 'c')},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80" + std::string(1, '\0') + std::string(57, ' ')},
  };
  tray->SetSourceWindow(&form);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tip);
    tray->SetToolTip(c.tip);
    EXPECT_EQ(TipBytes(shell.calls.back().bytes), c.bytes);
    EXPECT_EQ(tray->ToolTip(), c.tip);  // uncut
    // The record keeps the wide form of exactly the bytes sent.
    EXPECT_EQ(tray->Record().szTip, platform::AnsiToWide(c.bytes));
  }
}

TEST(NotifyIconData, DecodesWhatItEncodes) {
  platform::NotifyIconData record{
      88, 0x1234, 1, 7, 512, 0xABCDEF01, platform::FixedWidthTip(u"tip\u00e9")};
  EXPECT_EQ(platform::DecodeNotifyIconData(platform::EncodeNotifyIconData(record)).szTip,
            record.szTip);
  // TipText gives the wide tip back as UTF-8 with its padding: 4 characters and 60 spaces fill the
  // 64 places.
  EXPECT_EQ(platform::TipText(platform::EncodeNotifyIconData(record)),
            "tip\xC3\xA9" + std::string(60, ' '));
}

TEST_F(TrayTest, DecoderRaisesOneEventPerMouseMessage) {
  tray->SetSourceWindow(&form);
  // Turned off so that 515 only raises its event and leaves the window alone.
  tray->SetDefaultDblClk(false);
  struct Case {
    std::uint32_t message;
    std::vector<std::string> events;
  } cases[] = {
      {512, {}},
      {513, {"LButtonDown"}},
      {514, {"LButtonUp"}},
      {515, {"LButtonDblClk"}},
      {516, {"RButtonDown"}},
      {517, {"RButtonUp"}},
      {518, {"RButtonDblClk"}},
      {519, {}},  // middle button
      {0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    events.clear();
    // The message travels as the hook box's MouseMove X, in twips.
    Notify(c.message);
    EXPECT_EQ(events, c.events);
  }
  // A position between pixels rounds to the nearest one.
  events.clear();
  // With 15 twips per pixel, as this line assumes, 7762 / 15 is about 517.47, which rounds to 517,
  // RButtonUp.
  Hook().MouseMove(0, 0, 517 * 15 + 7, 0);
  EXPECT_EQ(events, std::vector<std::string>{"RButtonUp"});
}

TEST_F(TrayTest, NotificationsDuringAHandlerAreDropped) {
  tray->SetSourceWindow(&form);
  onEvent = [this](const std::string& name) {
    // As with the popup menu open: further clicks on the icon reach the decoder meanwhile.
    if (name == "RButtonUp") {
      Notify(516);
      Notify(517);
    }
  };
  // The two nested notifications are dropped, so only the outer event is recorded.
  Notify(517);
  EXPECT_EQ(events, std::vector<std::string>{"RButtonUp"});
  onEvent = nullptr;
  Notify(516);  // the guard is clear again once the handler has returned
  EXPECT_EQ(events, (std::vector<std::string>{"RButtonUp", "RButtonDown"}));
}

TEST_F(TrayTest, DefaultDoubleClickRestoresTheWindowAndRemovesTheIcon) {
  for (bool defaultDblClk : {true, false}) {
    SCOPED_TRACE(defaultDblClk);
    // A fresh tray per run, so one run's settings and icon do not carry into the next.
    tray = std::make_unique<tray::CSysTray>(toolkit, shell, images, nullptr, 0);
    tray->OnLButtonDblClk([this] {
      // Records whether the icon was still in the shell when the handler ran.
      events.push_back(shell.icons.empty() ? "LButtonDblClk, no icon" : "LButtonDblClk, icon");
    });
    events.clear();
    tray->SetDefaultDblClk(defaultDblClk);
    tray->SetSourceWindow(&form);
    form.SetWindowState(toolkit::vbMinimized);
    tray->MinToSysTray();
    ASSERT_FALSE(form.Visible());
    ASSERT_FALSE(toolkit.taskVisible);
    ASSERT_EQ(shell.icons.size(), 1u);

    Notify(515);
    if (defaultDblClk) {
      EXPECT_TRUE(form.Visible());
      EXPECT_EQ(form.WindowState(), toolkit::vbNormal);
      EXPECT_TRUE(toolkit.taskVisible);
      // The default action removes the icon before the user's handler runs.
      EXPECT_EQ(events, std::vector<std::string>{"LButtonDblClk, no icon"});
    } else {
      EXPECT_FALSE(form.Visible());
      EXPECT_EQ(form.WindowState(), toolkit::vbMinimized);
      EXPECT_FALSE(toolkit.taskVisible);
      EXPECT_EQ(events, std::vector<std::string>{"LButtonDblClk, icon"});
    }
    // The next run's tray starts with an empty shell.
    shell.icons.clear();
  }
}

TEST_F(TrayTest, AddingTwiceLeavesOneIcon) {
  tray->SetSourceWindow(&form);
  tray->IconInSysTray();
  tray->IconInSysTray();
  tray->MinToSysTray();
  EXPECT_EQ(shell.icons.size(), 1u);
  // The last add, a duplicate, is refused by the shell.
  EXPECT_EQ(shell.calls.back().result, 0);
  tray->RemoveFromSysTray();
  EXPECT_TRUE(shell.icons.empty());
  // After a removal the next add is no longer a duplicate.
  tray->MinToSysTray();  // after a removal the icon comes back with its tip
  EXPECT_EQ(shell.icons.size(), 1u);
}

TEST_F(TrayTest, ChangesWhileAbsentShowWithTheNextAdd) {
  tray->SetSourceWindow(&form);
  tray->ChangeIcon(WriteTempFile("plain.ico", IconFileBytes({Square(32, 0xFF00FF00)})));
  tray->SetToolTip("Tarvolink (including cellphones)");
  EXPECT_TRUE(shell.icons.empty());
  EXPECT_EQ(shell.calls.back().message, NIM_MODIFY);
  // The tip's modify fails while the icon is absent, yet the values stay in the record.
  EXPECT_EQ(shell.calls.back().result, 0);

  tray->IconInSysTray();
  ASSERT_NE(shell.Shown(), nullptr);
  EXPECT_EQ(platform::TipText(*shell.Shown()), "Tarvolink (including cellphones)");
  // The add carries the icon loaded earlier at offset 20.
  EXPECT_EQ(Field(*shell.Shown(), 20), static_cast<std::uint32_t>(tray->Icon()));
  EXPECT_NE(table.Find(static_cast<std::uint32_t>(tray->Icon())), nullptr);
}

TEST_F(TrayTest, MinToSysTrayHidesTheWindowAndItsTaskbarEntry) {
  tray->SetSourceWindow(&form);
  form.Show();
  tray->MinToSysTray();
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(toolkit.taskVisible);
  ASSERT_EQ(shell.calls.size(), 1u);
  // Hiding the window takes just one shell call, the add.
  EXPECT_EQ(shell.calls[0].message, NIM_ADD);
}

TEST_F(TrayTest, WithoutANotificationAreaTheWindowStaysOnTheTaskbar) {
  // Neither a desktop without a tray nor a hook box that could not be made may leave the window
  // hidden with no icon to bring it back.
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant);
    auto owner = toolkit.CreateForm(app::MainWindowSpec());
    auto& window = *static_cast<test::FakeForm*>(owner.get());
    // Variant 0 has no notification area; variant 1 has one but refuses the hook box.
    shell.trayAvailable = variant != 0;
    window.refuseAddPictureBox = variant == 1;
    // Starting hidden proves that MinToSysTray shows the taskbar entry itself.
    toolkit.taskVisible = false;
    tray = std::make_unique<tray::CSysTray>(toolkit, shell, images, nullptr, 0);
    tray->SetSourceWindow(&window);
    tray->MinToSysTray();  // as at start-up, before the window was ever shown
    EXPECT_TRUE(window.Visible());
    EXPECT_EQ(window.WindowState(), toolkit::vbMinimized);
    EXPECT_TRUE(toolkit.taskVisible);
  }
}

TEST_F(TrayTest, AnIconTheShellRefusedIsAddedOnceItCanBe) {
  // At logon the taskbar may not run yet. A window on its way to the tray waits minimized on the
  // taskbar and goes into the tray once the icon is there; a shown window stays where it is.
  for (bool toTray : {true, false}) {
    SCOPED_TRACE(toTray);
    FakeShell refusing;
    refusing.refuseAdd = true;
    auto owner = toolkit.CreateForm(app::MainWindowSpec());
    auto& window = *static_cast<test::FakeForm*>(owner.get());
    toolkit.taskVisible = true;
    // This tray refers to the local shell, which is why it is reset before each run ends.
    tray = std::make_unique<tray::CSysTray>(toolkit, refusing, images, nullptr, 0);
    tray->SetSourceWindow(&window);
    tray->SetToolTip("Tarvolink (including cellphones)");
    tray->IconInSysTray();
    if (toTray) {
      tray->MinToSysTray();  // as at start-up with "hide at startup."
    } else {
      window.Show();
    }
    // With the add refused, the window stays visible in either case.
    EXPECT_TRUE(window.Visible());
    EXPECT_EQ(window.WindowState(), toTray ? toolkit::vbMinimized : toolkit::vbNormal);
    EXPECT_TRUE(toolkit.taskVisible);
    EXPECT_TRUE(refusing.icons.empty());

    // The shell announces it takes adds again; the tray adds the icon with the tip it kept.
    refusing.AcceptAddsAgain();
    ASSERT_NE(refusing.Shown(), nullptr);
    EXPECT_EQ(platform::TipText(*refusing.Shown()), "Tarvolink (including cellphones)");
    // Only the window sent to the tray is hidden once the icon is in.
    EXPECT_EQ(window.Visible(), !toTray);
    EXPECT_EQ(toolkit.taskVisible, !toTray);
    // Once added, further announcements add nothing.
    const std::size_t calls = refusing.calls.size();
    refusing.AcceptAddsAgain();
    EXPECT_EQ(refusing.calls.size(), calls);
    tray.reset();
  }
}

TEST_F(TrayTest, ARemovedIconIsNotAddedBack) {
  shell.refuseAdd = true;
  tray->SetSourceWindow(&form);
  tray->IconInSysTray();
  tray->RemoveFromSysTray();  // "&Exit" or the window's unload while the taskbar was away
  // After a removal the announcement must not bring the icon back.
  shell.AcceptAddsAgain();
  EXPECT_TRUE(shell.icons.empty());
}

TEST_F(TrayTest, WindowInTheTrayOutlivesThePanel) {
  tray->SetSourceWindow(&form);
  tray->IconInSysTray();
  tray->MinToSysTray();
  ASSERT_FALSE(form.Visible());

  // The panel ends: the window comes back minimized on the taskbar.
  shell.SetTrayAvailable(false);
  // Losing the panel brings the hidden window back, still minimized, on the taskbar.
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(form.WindowState(), toolkit::vbMinimized);
  EXPECT_TRUE(toolkit.taskVisible);

  // It starts again: the window, still minimized, goes back into the tray with its one icon.
  shell.SetTrayAvailable(true);
  // The panel's return puts the still-minimized window back into the tray.
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(toolkit.taskVisible);
  EXPECT_EQ(shell.icons.size(), 1u);
}

TEST_F(TrayTest, PanelChangesLeaveAWindowOutsideTheTrayAlone) {
  // Restored and shown, or taken out by the double click and then unloaded: neither comes nor
  // goes with the panel.
  for (bool doubleClick : {false, true}) {
    SCOPED_TRACE(doubleClick);
    auto owner = toolkit.CreateForm(app::MainWindowSpec());
    auto& window = *static_cast<test::FakeForm*>(owner.get());
    tray = std::make_unique<tray::CSysTray>(toolkit, shell, images, nullptr, 0);
    tray->SetSourceWindow(&window);
    tray->MinToSysTray();
    if (doubleClick) {
      // The double click takes the window out of the tray and restores it.
      Notify(platform::WM_LBUTTONDBLCLK);
      window.Hide();
    } else {
      window.SetWindowState(toolkit::vbNormal);
      window.Show();
    }
    const bool visible = window.Visible();
    const std::size_t calls = shell.calls.size();
    shell.SetTrayAvailable(false);
    shell.SetTrayAvailable(true);
    EXPECT_EQ(window.Visible(), visible);
    EXPECT_EQ(window.WindowState(), toolkit::vbNormal);
    // Neither window is touched and no shell call is made by the panel's changes.
    EXPECT_EQ(shell.calls.size(), calls);
  }
}

TEST_F(TrayTest, TheDesktopMayMinimizeAndCloseTheWindowOnlyWhereNoTrayTakesTheIcon) {
  // The frame keeps its own functions wherever a notification area holds the icon, or could take
  // it again after the double click took it out.
  struct Step {
    const char* what;
    std::function<void()> act;
    bool offered;
  };
  auto owner = toolkit.CreateForm(app::MainWindowSpec());
  auto& window = *static_cast<test::FakeForm*>(owner.get());
  FakeShell refusing;
  refusing.refuseAdd = true;
  tray = std::make_unique<tray::CSysTray>(toolkit, refusing, images, nullptr, 0);
  // Offered is true only while no notification area holds the icon: the add refused, the panel
  // gone, and the panel gone after the double click.
  const std::vector<Step> steps{
      {"attached, with a notification area", [&] { tray->SetSourceWindow(&window); }, false},
      {"the icon refused (no taskbar yet)", [&] { tray->IconInSysTray(); }, true},
      {"the shell takes it", [&] { refusing.AcceptAddsAgain(); }, false},
      {"the panel ends", [&] { refusing.SetTrayAvailable(false); }, true},
      {"\"close\" without it", [&] { tray->MinToSysTray(); }, true},
      {"the panel starts again", [&] { refusing.SetTrayAvailable(true); }, false},
      {"the double click takes the icon out", [&] { Notify(platform::WM_LBUTTONDBLCLK); }, false},
      {"the panel ends with no icon wanted", [&] { refusing.SetTrayAvailable(false); }, true},
      {"and starts again", [&] { refusing.SetTrayAvailable(true); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    // The frame's own minimize and close are offered only while no tray could take the icon.
    EXPECT_EQ(window.minimizeAndCloseOffered, step.offered);
  }
}

TEST_F(TrayTest, WithoutSourceWindowEveryMethodIsHarmless) {
  tray->IconInSysTray();
  tray->MinToSysTray();
  tray->SetToolTip("tip");
  tray->RemoveFromSysTray();
  // Without a source window there is no hook box, so ChangeIcon throws.
  EXPECT_THROW(tray->ChangeIcon("/nowhere/globe.ani"), toolkit::ToolkitError);
  EXPECT_TRUE(shell.icons.empty());
  // Every shell call made without a window fails.
  for (const auto& call : shell.calls) EXPECT_EQ(call.result, 0);
}

TEST_F(TrayTest, HookBoxOutlivingTheObjectIsHarmless) {
  tray->SetSourceWindow(&form);
  auto& hook = Hook();
  tray.reset();
  // 517 * 15 would be RButtonUp had the tray still been alive.
  hook.MouseMove(0, 0, 517 * 15, 0);
  EXPECT_TRUE(events.empty());
}

TEST_F(TrayTest, IconWriteIsDropped) {
  // Writes to the icon are ignored, so the handle stays 0.
  tray->SetIcon(1234);
  EXPECT_EQ(tray->Icon(), 0);
}

}  // namespace
}  // namespace tvl::tray
