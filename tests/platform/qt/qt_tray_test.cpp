/*
 * Tests the tray object on the Qt toolkit's main form: drawing the globe animation frame over the
 * window icon, keeping a single Qt tray icon with its tooltip, delivering clicks as posted events,
 * and minimizing when no notification area exists. The fixture gives each of the five mouse
 * handlers a callback that appends the handler's name to `events`, so tests compare the exact
 * order of calls.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSystemTrayIcon>
#include <filesystem>

#include "app/frmmain_layout.h"
#include "platform/process.h"
#include "platform/qt/qt_picturebox.h"
#include "platform/qt/qt_toolkit.h"
#include "platform/system_shell.h"
#include "tray/csystray.h"

namespace tvl::platform::qt {
namespace {

// Climbs four directories from this source file's path to the repository root, so the resource is
// found whatever the working directory.
std::string GlobePath() {
  return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() /
          "resources/globe.ani")
      .string();
}

QList<QSystemTrayIcon*> TrayIcons() {
  // Flushes pending deferred deletions first, so icons already scheduled for deletion are not
  // counted among the application's children.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return qApp->findChildren<QSystemTrayIcon*>();
}

class QtTrayTest : public ::testing::Test {
 protected:
  QtTrayTest()
      : form(toolkit.CreateForm(app::MainWindowSpec())),
        shell(platform::MakeSystemShell()),
        images(platform::MakeSystemImages()),
        tray(
            toolkit, *shell, *images,
            [this] { return &form->Get<toolkit::ImageList>("ImageList1"); },
            platform::kModuleInstance) {
    // The std::string copy of the name is captured so each callback records its own label.
    for (auto [name, set] : std::initializer_list<
             std::pair<const char*, void (tray::CSysTray::*)(std::function<void()>)>>{
             {"LButtonDown", &tray::CSysTray::OnLButtonDown},
             {"LButtonUp", &tray::CSysTray::OnLButtonUp},
             {"LButtonDblClk", &tray::CSysTray::OnLButtonDblClk},
             {"RButtonDown", &tray::CSysTray::OnRButtonDown},
             {"RButtonUp", &tray::CSysTray::OnRButtonUp}}) {
      (tray.*set)([this, name = std::string(name)] { events.push_back(name); });
    }
    tray.SetSourceWindow(form.get());
  }

  QtToolkit toolkit;
  std::unique_ptr<toolkit::Form> form;
  std::unique_ptr<platform::Shell> shell;
  std::unique_ptr<platform::Images> images;
  // Members initialize in declaration order, so `tray` must stay below `toolkit`, `shell` and
  // `images`, which its constructor uses.
  tray::CSysTray tray;
  std::vector<std::string> events;
};

TEST_F(QtTrayTest, GlobeFrameIsDrawnOverTheWindowIcon) {
  const toolkit::Picture windowIcon = form->Icon();
  ASSERT_FALSE(windowIcon.Empty());
  tray.ChangeIcon(GlobePath());
  EXPECT_EQ(tray.AnimationFrame(), 1);
  const auto icon = ProcessIcons().Find(static_cast<std::uint32_t>(tray.Icon()));
  ASSERT_NE(icon, nullptr);
  const platform::Bitmap& shown = icon->frames.at(0);
  ASSERT_EQ(shown.width, 32);
  // The corner stays the window icon's pixel and the centre changes, showing the frame is painted
  // over the icon, not in place of it.
  EXPECT_EQ(shown.At(0, 0), windowIcon.image->At(0, 0));  // a corner outside the globe
  EXPECT_NE(shown.At(16, 16), windowIcon.image->At(16, 16));
  // The drawn frame is never added to the form's image list.
  EXPECT_EQ(form->Get<toolkit::ImageList>("ImageList1").Count(), 0);
}

TEST_F(QtTrayTest, OneIconWithTheRecordsTipAndPostedClicks) {
  tray.SetToolTip("Tarvolink (including cellphones)");  // before the add: kept for it
  // A second add must not create a second icon.
  tray.IconInSysTray();
  tray.IconInSysTray();
  ASSERT_EQ(TrayIcons().size(), 1);
  QSystemTrayIcon* icon = TrayIcons().front();
  EXPECT_EQ(icon->toolTip(), QStringLiteral("Tarvolink (including cellphones)"));

  // Qt reports the press alone; the shell posts press and release, handled after Qt returns.
  emit icon->activated(QSystemTrayIcon::Context);
  // The shell posts the press and release, so nothing is recorded until the event loop runs.
  EXPECT_TRUE(events.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(events, (std::vector<std::string>{"RButtonDown", "RButtonUp"}));

  events.clear();
  emit icon->activated(QSystemTrayIcon::Trigger);
  emit icon->activated(QSystemTrayIcon::DoubleClick);
  QCoreApplication::processEvents();
  EXPECT_EQ(events, (std::vector<std::string>{"LButtonDown", "LButtonUp", "LButtonDblClk"}));
  // The default double click took the icon away and showed the window.
  EXPECT_TRUE(TrayIcons().isEmpty());
  EXPECT_TRUE(form->Visible());
}

TEST_F(QtTrayTest, WithoutATrayTheWindowIsMinimizedNotHidden) {
  // The offscreen platform has no notification area.
  ASSERT_FALSE(shell->TrayAvailable());
  // Hiding would leave no way back without a tray, so the window is only minimized and stays on
  // the taskbar.
  tray.MinToSysTray();
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(form->WindowState(), toolkit::vbMinimized);
  EXPECT_TRUE(toolkit.TaskVisible());
  // The icon stands ready for a notification area that comes later.
  EXPECT_EQ(TrayIcons().size(), 1);
  tray.RemoveFromSysTray();
  EXPECT_TRUE(TrayIcons().isEmpty());
}

}  // namespace
}  // namespace tvl::platform::qt
