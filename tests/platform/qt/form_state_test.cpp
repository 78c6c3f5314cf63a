// A form's window state between the program and the window system: the Resize handler hears of
// each real change once, and a hidden window keeps the state it had whatever the window system
// says of it meanwhile. On the offscreen platform the window system's reports are made by setting
// the state of the form's native window, which the platform reports back as its own.
#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdint>
#include <vector>

#include "app/frmmain_layout.h"
#include "platform/qt/event_wait.h"
#include "platform/qt/qt_toolkit.h"

namespace tvl::platform::qt {
namespace {

using namespace std::chrono_literals;

class FormStateTest : public ::testing::Test {
 protected:
  FormStateTest()
      : form(toolkit.CreateForm(app::MainWindowSpec())),
        window(dynamic_cast<QtForm&>(*form).Window()) {
    // As the main window does: minimized, it goes out of sight.
    form->OnResize([this] {
      heard.push_back(form->WindowState());
      if (form->WindowState() == toolkit::vbMinimized) form->Hide();
    });
    form->Show();
    QCoreApplication::processEvents();
  }

  // The window system tells of a state of the window; its report is handled.
  void WindowSystemSays(Qt::WindowStates states) {
    window->windowHandle()->setWindowStates(states);
    ProcessEventsFor(100ms);
  }

  QtToolkit toolkit;
  std::unique_ptr<toolkit::Form> form;
  QWidget* window;
  std::vector<int> heard;  // window states the Resize handler ran in
};

TEST_F(FormStateTest, AWindowHiddenWhileMinimizedStaysMinimized) {
  form->SetWindowState(toolkit::vbMinimized);
  ASSERT_FALSE(form->Visible());
  // The window manager no longer holds the hidden window and forgets that it was minimized.
  WindowSystemSays(Qt::WindowNoState);
  EXPECT_EQ(form->WindowState(), toolkit::vbMinimized);
  EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);
  EXPECT_EQ(heard, (std::vector<int>{toolkit::vbMinimized}));

  // So asking for the normal state is a change again, and the window comes back normal.
  form->SetWindowState(toolkit::vbNormal);
  form->Show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(form->WindowState(), toolkit::vbNormal);
  EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
  EXPECT_EQ(heard, (std::vector<int>{toolkit::vbMinimized, toolkit::vbNormal}));
}

TEST_F(FormStateTest, MinimizedFromOutsideTheHandlerHearsItOnceAndTheHiddenWindowKeepsIt) {
  WindowSystemSays(Qt::WindowMinimized);
  EXPECT_EQ(heard, (std::vector<int>{toolkit::vbMinimized}));
  EXPECT_FALSE(form->Visible());
  for (Qt::WindowStates said :
       {Qt::WindowStates(Qt::WindowNoState), Qt::WindowStates(Qt::WindowMinimized)}) {
    WindowSystemSays(said);
    EXPECT_EQ(form->WindowState(), toolkit::vbMinimized);
  }
  EXPECT_EQ(heard, (std::vector<int>{toolkit::vbMinimized}));
}

TEST_F(FormStateTest, TheProgramsOwnChangesAreHeardOnceEach) {
  form->SetWindowState(toolkit::vbNormal);  // no change
  EXPECT_TRUE(heard.empty());
  form->SetWindowState(toolkit::vbMinimized);
  form->SetWindowState(toolkit::vbMinimized);
  form->SetWindowState(toolkit::vbNormal);
  form->SetWindowState(toolkit::vbNormal);
  EXPECT_EQ(heard, (std::vector<int>{toolkit::vbMinimized, toolkit::vbNormal}));
}

// A form discarded from a handler of its own leaves its window to go once the handler has returned;
// what the window system says of the window meanwhile (a state change, a close request) reaches no
// form. The sanitized build finds any read of the discarded form.
TEST_F(FormStateTest, EventsForTheWindowOfADiscardedFormReachNoForm) {
  form->OnUnload([this](std::int16_t& /*cancel*/) { heard.push_back(-1); });
  const QPointer<QWidget> left(window);
  form.reset();
  ASSERT_FALSE(left.isNull()) << "the window went with the form, before the handler returned";
  left->setWindowState(Qt::WindowMinimized);
  left->close();
  EXPECT_TRUE(heard.empty());
  // As when the running handler has returned to the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(left.isNull()) << "the window stayed";
}

}  // namespace
}  // namespace tvl::platform::qt
