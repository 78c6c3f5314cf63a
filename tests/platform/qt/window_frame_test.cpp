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
#include "platform/qt/event_wait.h"
#include "platform/qt/qt_toolkit.h"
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

  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }

  // The 32-bit values of a window's property; empty when it has none.
  std::vector<std::uint32_t> Property(const toolkit::Form& form, xcb_atom_t property) {
    const auto id = static_cast<xcb_window_t>(dynamic_cast<const QtForm&>(form).Window()->winId());
    std::vector<std::uint32_t> values;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, property, XCB_ATOM_ANY, 0, 1 << 16),
        nullptr);
    if (reply != nullptr && reply->format == 32) {
      const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
      values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
  }

  bool OffTaskbar(const toolkit::Form& form) {
    const std::vector<std::uint32_t> states = Property(form, Atom("_NET_WM_STATE"));
    return std::find(states.begin(), states.end(), Atom("_NET_WM_STATE_SKIP_TASKBAR")) !=
           states.end();
  }

  // Whether the window manager holds the form's window in the normal state.
  bool Managed(const toolkit::Form& form) {
    const std::vector<std::uint32_t> state = Property(form, Atom("WM_STATE"));
    return !state.empty() && state[0] == 1;
  }

  QtToolkit toolkit;
  xcb_connection_t* connection = nullptr;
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

TEST_F(WindowFrameTest, TheNoticeIsAWindowOfItsOwnOffTheTaskbarWithTheProgramsIcon) {
  // The main window comes first, as at start-up: its icon is the program's.
  std::unique_ptr<toolkit::Form> main = toolkit.CreateForm(app::MainWindowSpec());
  std::unique_ptr<toolkit::Form> notice = toolkit.CreateForm(settings::NoticeWindowSpec());
  notice->Show();
  main->Show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Property(*notice, XCB_ATOM_WM_TRANSIENT_FOR).empty());
  EXPECT_TRUE(OffTaskbar(*notice));
  EXPECT_FALSE(OffTaskbar(*main));
  // The program's entry leaves the taskbar and comes back: the notice stays off it.
  toolkit.SetTaskVisible(false);
  toolkit.SetTaskVisible(true);
  EXPECT_TRUE(OffTaskbar(*notice));
  EXPECT_FALSE(OffTaskbar(*main));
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
  const QByteArray waylandDisplay = qgetenv("WAYLAND_DISPLAY");
  qputenv("WAYLAND_DISPLAY", "wayland-tvl-test");
  std::unique_ptr<toolkit::Form> main = toolkit.CreateForm(app::MainWindowSpec());
  std::unique_ptr<toolkit::Form> notice = toolkit.CreateForm(settings::NoticeWindowSpec());
  notice->Show();
  main->Show();
  using std::chrono::seconds;
  ASSERT_TRUE(ProcessEventsUntil([&] { return Managed(*notice) && Managed(*main); }, seconds(5)));
  ASSERT_TRUE(OffTaskbar(*notice));

  QWindow* window = dynamic_cast<QtForm&>(*notice).Window()->windowHandle();
  ASSERT_NE(window, nullptr);
  bool hidden = false, mappedAnew = false;
  QObject::connect(window, &QWindow::visibleChanged, window, [&](bool visible) {
    if (!visible) hidden = true;
    if (visible && hidden) mappedAnew = true;
  });
  notice->BringToFront();
  EXPECT_TRUE(ProcessEventsUntil([&] { return mappedAnew && Managed(*notice); }, seconds(5)));
  // Once the window manager holds the window again, the state it keeps is off the taskbar.
  EXPECT_TRUE(ProcessEventsUntil([&] { return OffTaskbar(*notice); }, seconds(2)));
  EXPECT_FALSE(OffTaskbar(*main));
  QObject::disconnect(window, nullptr, window, nullptr);
  if (waylandDisplay.isNull()) {
    qunsetenv("WAYLAND_DISPLAY");
  } else {
    qputenv("WAYLAND_DISPLAY", waylandDisplay);
  }
}

}  // namespace
}  // namespace tvl::platform::qt
