// The window thread on Linux: Qt's application, the toolkit over it, and the session's end
// requests turned into unloads.
#include "platform/qt/qt_window_thread.h"

#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/linux/termination_linux.h"
#include "platform/linux/x11_window.h"
#include "platform/qt/qt_toolkit.h"
#include "platform/window_thread.h"

namespace tvl::platform::qt {

namespace {

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// A Wayland compositor's socket that the toolkit could use, with the platform plugin for it.
bool WaylandReachable(const std::string& display) {
  const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                       QStringLiteral("/platforms"));
  if (platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty()) return false;
  std::string socket = display.empty() ? std::string("wayland-0") : display;
  if (socket.front() != '/') {
    const std::string runtime = EnvironmentValue("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    socket = runtime + "/" + socket;
  }
  struct stat facts {};
  return ::stat(socket.c_str(), &facts) == 0 && S_ISSOCK(facts.st_mode);
}

}  // namespace

Result<std::string> DesktopPlatform() {
  const std::string chosen = EnvironmentValue("QT_QPA_PLATFORM");
  const bool x11 = chosen.empty() || chosen.find("xcb") != std::string::npos;
  const bool wayland = chosen.find("wayland") != std::string::npos ||
                       (chosen.empty() && EnvironmentValue("XDG_SESSION_TYPE") == "wayland");
  // A platform of its own (offscreen, vnc...) needs no desktop.
  if (!x11 && !wayland) return std::string();

  const std::string display = EnvironmentValue("DISPLAY");
  const std::string waylandDisplay = EnvironmentValue("WAYLAND_DISPLAY");
  if (x11 && !display.empty() && platform::x11::DisplayAnswers(display)) {
    // An X server that answers, XWayland in a Wayland session included, is where the windows get
    // what they need: a minimized state the program hears of, the notice stacked in front, places
    // on the screen. Qt itself would run as a Wayland client whenever its Wayland plugin is
    // installed; a platform the user named stays theirs.
    return chosen.empty() ? std::string("xcb") : std::string();
  }
  if (wayland && WaylandReachable(waylandDisplay)) return std::string();

  const auto tried = [](const char* name, const std::string& value) {
    return std::string(name) + (value.empty() ? std::string(" none set") : "=" + value);
  };
  return Failure{
      "Tarvolink needs a graphical desktop to show its windows and could not reach one (" +
      tried("DISPLAY", display) + ", " + tried("WAYLAND_DISPLAY", waylandDisplay) + ")."};
}

}  // namespace tvl::platform::qt

// The pictures and icons built into the program (resources/resources.qrc). The library that holds
// them is linked statically, so they are registered by name.
static void RegisterResources() { Q_INIT_RESOURCE(resources); }

namespace tvl::platform {

int RunWindowThread(const char* programPath,
                    const std::function<std::shared_ptr<void>(toolkit::Toolkit&)>& start) {
  // Without a desktop the toolkit would abort with a message of its own that helps nobody.
  const Result<std::string> desktop = qt::DesktopPlatform();
  if (!desktop) {
    std::fprintf(stderr, "%s\n", desktop.Error().c_str());
    return 1;
  }
  // Qt sees the program's path and the platform chosen here, none of the program's own options.
  // The platform goes on Qt's command line, not into the environment, so that programs started
  // from this one (the product page's browser) choose their own.
  static std::string platform = *desktop;
  static char platformOption[] = "-platform";
  static int argc = platform.empty() ? 1 : 3;
  static char* argv[] = {const_cast<char*>(programPath), platformOption, platform.data(), nullptr};
  if (platform.empty()) argv[1] = nullptr;
  // The window repaints two small squares ten times a second. On X11, shared-memory image
  // transfers cost a completion event and two thread wake-ups each, more than sending so few
  // pixels; they are left off unless the user chose otherwise.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
  QApplication application(argc, argv);
  RegisterResources();
  // No display name: Qt would add it to every window's title, and a title shows its caption alone.
  QApplication::setApplicationName(QStringLiteral("tarvolink"));
  QApplication::setQuitOnLastWindowClosed(false);
  qt::QtToolkit toolkit;

  // The session ending the program unloads its windows, as closing them would.
  const int termination = WatchTerminationRequests();
  std::unique_ptr<QSocketNotifier> terminationWatch;
  if (termination >= 0) {
    terminationWatch = std::make_unique<QSocketNotifier>(termination, QSocketNotifier::Read);
    QObject::connect(terminationWatch.get(), &QSocketNotifier::activated, [&toolkit, termination] {
      AcknowledgeTerminationRequest(termination);
      toolkit.UnloadAll();
    });
  }

  std::shared_ptr<void> program = start(toolkit);
  const int code = QApplication::exec();
  program.reset();
  return code;
}

}  // namespace tvl::platform
