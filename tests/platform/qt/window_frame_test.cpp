// What the forms' windows tell an X11 window manager: the frame's functions (minimize and close
// offered only while asked for), the notice as a window of its own (transient for nothing, off the
// taskbar, with the program's icon, also when mapped anew to come in front in a Wayland session),
// and the user time an activation token carries.
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/frmmain_layout.h"
#include "platform/linux/x11_window.h"
#include "platform/qt/qt_toolkit.h"
#include "platform/qt/x11_window_manager.h"
#include "settings/msgstart.h"

namespace tvl::platform::qt {
namespace {

namespace motif = platform::x11::motif;

TEST(ActivationTokenTest, TheUserTimeIsThatOfAnX11StartupId) {
  const struct {
    const char* token;
    std::uint32_t time;
  } cases[] = {
      {"laptop;1702474001;123456;42_TIME3141592", 3141592},
      {"kwin-1234-7_TIME0", 0},
      {"app_TIME1_TIME22", 22},
      {"_TIME4294967295", 4294967295U},
      // Out of the server's range, or no number: no time.
      {"_TIME4294967296", 0},
      {"_TIME99999999999999999999", 0},
      {"_TIME", 0},
      {"_TIME12a", 0},
      {"_TIME-5", 0},
      // A Wayland compositor's token is a name alone.
      {"6c1e2f9a-0b7d-4d0e-9a51-1f2e3d4c5b6a", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(platform::x11::UserTimeOfToken(c.token), c.time);
  }
}

class WindowFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
      GTEST_SKIP() << "not on an X11 display";
    }
    connection = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
  }

  static xcb_window_t Id(const toolkit::Form& form) {
    return static_cast<xcb_window_t>(dynamic_cast<const QtForm&>(form).Window()->winId());
  }
  xcb_atom_t Atom(const char* name) { return x11_test::Atom(connection, name); }
  std::vector<std::uint32_t> Property(const toolkit::Form& form, xcb_atom_t property) {
    return x11_test::Property(connection, Id(form), property);
  }

  // The main window comes first, as at start-up (its icon is the program's); the notice is shown
  // first; the window manager takes both on.
  void ShowNoticeAndMainWindow() {
    main = toolkit.CreateForm(app::MainWindowSpec());
    notice = toolkit.CreateForm(settings::NoticeWindowSpec());
    notice->Show();
    main->Show();
    for (const toolkit::Form* form : {main.get(), notice.get()}) {
      ASSERT_TRUE(x11_test::Managed(connection, Id(*form))) << "no window manager took it on";
    }
  }

  QtToolkit toolkit;
  xcb_connection_t* connection = nullptr;
  std::unique_ptr<toolkit::Form> main;
  std::unique_ptr<toolkit::Form> notice;
};

TEST_F(WindowFrameTest, MinimizeAndCloseAreOfferedOnlyWhileAskedFor) {
  std::unique_ptr<toolkit::Form> form = toolkit.CreateForm(app::MainWindowSpec());
  const xcb_atom_t hints = Atom("_MOTIF_WM_HINTS");
  // Functions and decorations given; a fixed frame with a title, no buttons, no window menu.
  const auto frame = [&] {
    const std::vector<std::uint32_t> values = Property(*form, hints);
    return values.size() >= 3 ? std::vector<std::uint32_t>(values.begin(), values.begin() + 3)
                              : values;
  };
  const std::uint32_t own = motif::kFunctionMove | motif::kFunctionResize;
  const std::uint32_t decorations = motif::kDecorationBorder | motif::kDecorationTitle;
  form->Show();
  EXPECT_EQ(frame(), (std::vector<std::uint32_t>{3, own, decorations}));
  form->OfferMinimizeAndClose(true);
  EXPECT_EQ(frame(), (std::vector<std::uint32_t>{
                         3, own | motif::kFunctionMinimize | motif::kFunctionClose, decorations}));
  // Hidden and shown again, the window keeps what it offers.
  form->Hide();
  form->Show();
  EXPECT_EQ(frame()[1], own | motif::kFunctionMinimize | motif::kFunctionClose);
  form->OfferMinimizeAndClose(false);
  EXPECT_EQ(frame(), (std::vector<std::uint32_t>{3, own, decorations}));
}

// Minimized as the window manager tells it: iconic, or (a compositing window manager that keeps
// minimized windows mapped) normal with the hidden state. A window of the test's own that no
// window manager holds, with the properties set as a window manager would.
TEST_F(WindowFrameTest, MinimizedIsIconicOrNormalAndHidden) {
  const xcb_window_t window = xcb_generate_id(connection);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t wmState = Atom("WM_STATE");
  const xcb_atom_t netState = Atom("_NET_WM_STATE");
  const xcb_atom_t hidden = Atom("_NET_WM_STATE_HIDDEN");
  const xcb_atom_t above = Atom("_NET_WM_STATE_ABOVE");
  constexpr std::uint32_t kNone = 0xFFFFFFFF, kWithdrawn = 0, kNormal = 1, kIconic = 3;
  const struct {
    std::uint32_t state;  // WM_STATE, kNone: none
    std::vector<xcb_atom_t> states;
    bool minimized;
  } cases[] = {
      {kIconic, {}, true},           {kIconic, {hidden}, true},
      {kNormal, {hidden}, true},     {kNormal, {above, hidden}, true},
      {kNormal, {}, false},          {kNormal, {above}, false},
      {kWithdrawn, {hidden}, false}, {kNone, {hidden}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "WM_STATE " << c.state << ", " << c.states.size() << " states");
    if (c.state == kNone) {
      xcb_delete_property(connection, window, wmState);
    } else {
      const std::uint32_t value[2] = {c.state, XCB_WINDOW_NONE};
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2,
                          value);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netState, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(c.states.size()), c.states.data());
    EXPECT_EQ(platform::x11::Iconic(connection, window), c.minimized);
  }
  xcb_destroy_window(connection, window);
  xcb_flush(connection);
}

TEST_F(WindowFrameTest, TheNoticeIsAWindowOfItsOwnOffTheTaskbarWithTheProgramsIcon) {
  ASSERT_NO_FATAL_FAILURE(ShowNoticeAndMainWindow());
  EXPECT_TRUE(Property(*notice, XCB_ATOM_WM_TRANSIENT_FOR).empty());
  // Read once the window manager has handled the requests made so far about the window.
  const auto offTaskbar = [&](const toolkit::Form& form) {
    EXPECT_TRUE(x11_test::CaughtUp(connection, Id(form))) << "the window manager did not answer";
    return x11_test::HasState(connection, Id(form), "_NET_WM_STATE_SKIP_TASKBAR");
  };
  EXPECT_TRUE(offTaskbar(*notice));
  EXPECT_FALSE(offTaskbar(*main));
  // The program's entry leaves the taskbar and comes back: the notice stays off it.
  toolkit.SetTaskVisible(false);
  toolkit.SetTaskVisible(true);
  EXPECT_TRUE(offTaskbar(*notice));
  EXPECT_FALSE(offTaskbar(*main));
  // The same icon: its first image has the same size and pixels.
  const std::vector<std::uint32_t> noticeIcon = Property(*notice, Atom("_NET_WM_ICON"));
  const std::vector<std::uint32_t> mainIcon = Property(*main, Atom("_NET_WM_ICON"));
  ASSERT_FALSE(mainIcon.empty());
  EXPECT_EQ(noticeIcon, mainIcon);
}

// In a Wayland session (the program on XWayland) a window is brought in front by mapping it anew;
// the window manager forgets the states of a window it lets go of, and the notice must ask again
// to stay off the taskbar.
TEST_F(WindowFrameTest, TheNoticeMappedAnewInFrontStaysOffTheTaskbar) {
  // The session's Wayland display, named for this test alone and put back however it ends.
  struct WaylandDisplay {
    QByteArray before = qgetenv("WAYLAND_DISPLAY");
    WaylandDisplay() { qputenv("WAYLAND_DISPLAY", "wayland-tvl-test"); }
    ~WaylandDisplay() {
      if (before.isNull()) {
        qunsetenv("WAYLAND_DISPLAY");
      } else {
        qputenv("WAYLAND_DISPLAY", before);
      }
    }
  } waylandDisplay;
  ASSERT_NO_FATAL_FAILURE(ShowNoticeAndMainWindow());

  QWindow* window = dynamic_cast<QtForm&>(*notice).Window()->windowHandle();
  ASSERT_NE(window, nullptr);
  bool hidden = false, mappedAnew = false;
  QObject::connect(window, &QWindow::visibleChanged, window, [&](bool visible) {
    if (!visible) hidden = true;
    if (visible && hidden) mappedAnew = true;
  });
  notice->BringToFront();
  EXPECT_TRUE(ProcessEventsUntil([&] { return mappedAnew; }, std::chrono::seconds(5)));
  QObject::disconnect(window, nullptr, window, nullptr);
  ASSERT_TRUE(x11_test::Managed(connection, Id(*notice))) << "no window manager took it on again";
  EXPECT_TRUE(x11_test::CaughtUp(connection, Id(*notice))) << "the window manager did not answer";
  EXPECT_TRUE(x11_test::HasState(connection, Id(*notice), "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_FALSE(x11_test::HasState(connection, Id(*main), "_NET_WM_STATE_SKIP_TASKBAR"));
}

}  // namespace
}  // namespace tvl::platform::qt
