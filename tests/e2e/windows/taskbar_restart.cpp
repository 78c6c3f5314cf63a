// What the shell and the session do to a running program, for the tray test. A restart of
// Explorer, in two steps that the test takes one at a time:
//   taskbar_restart forget       the notification area loses the program's icon (the new taskbar
//                                knows nothing of the old one's icons); exits 0 when there was one
//   taskbar_restart announce     the new taskbar announces itself to every top-level window with
//                                the registered message "TaskbarCreated"
// and the end of the user's session, as the system tells it to each of the program's top-level
// windows:
//   taskbar_restart end-session  WM_QUERYENDSESSION, then WM_ENDSESSION with "ending" true
#include <cstdio>
#include <cstring>
#include <string>

#include "app/frmmain_layout.h"
#include "platform/windows/win32_gui.h"
#include "platform/windows/win32_widgets.h"

namespace {

namespace win32 = tvl::platform::win32;

using win32::HWND;

constexpr unsigned kNimModify = 1;
constexpr unsigned kNimDelete = 2;
constexpr unsigned kChild = 5;  // GW_CHILD
constexpr unsigned kNext = 2;   // GW_HWNDNEXT
const auto kBroadcast = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0xFFFF));

HWND MainWindow() {
  const std::wstring caption(tvl::app::kMainCaption.begin(), tvl::app::kMainCaption.end());
  return win32::FindWindowW(tvl::platform::windows::kFormClass, caption.c_str());
}

bool NotifyIcon(unsigned message, HWND window) {
  win32::NOTIFYICONDATAA record{};
  record.cbSize = sizeof record;
  record.hWnd = window;
  record.uID = 1;
  return win32::Shell_NotifyIconA(message, &record) != 0;
}

// The program's icon hangs on a child window of its main window, with the identifier 1: the
// child for which the notification area knows an icon (a change of nothing succeeds).
HWND IconWindow(HWND main) {
  if (main == nullptr) return nullptr;
  for (HWND child = win32::GetWindow(main, kChild); child != nullptr;
       child = win32::GetWindow(child, kNext)) {
    if (NotifyIcon(kNimModify, child)) return child;
  }
  return nullptr;
}

int Forget() {
  HWND icon = IconWindow(MainWindow());
  return icon != nullptr && NotifyIcon(kNimDelete, icon) ? 0 : 1;
}

// Exits 0 when the program had its icon before and none once it has handled the end of the
// session (the system may end the process at any moment after that).
int EndSession() {
  HWND windows[] = {win32::FindWindowW(tvl::platform::windows::kOwnerClass, nullptr), MainWindow()};
  HWND icon = IconWindow(windows[1]);
  if (windows[0] == nullptr || windows[1] == nullptr || icon == nullptr) return 2;
  for (HWND window : windows) {
    if (win32::SendMessageW(window, win32::WM_QUERYENDSESSION, 0, 0) == 0) return 1;
  }
  for (HWND window : windows) win32::SendMessageW(window, win32::WM_ENDSESSION, 1, 0);
  return NotifyIcon(kNimModify, icon) ? 1 : 0;
}

int Announce() {
  const unsigned message = win32::RegisterWindowMessageW(L"TaskbarCreated");
  if (message == 0) return 2;
  return win32::PostMessageW(kBroadcast, message, 0, 0) != 0 ? 0 : 1;
}

int Run(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "forget") == 0) return Forget();
  if (argc == 2 && std::strcmp(argv[1], "announce") == 0) return Announce();
  if (argc == 2 && std::strcmp(argv[1], "end-session") == 0) return EndSession();
  return 3;
}

}  // namespace

// Started through the desktop's explorer, whose exit status says nothing of this program's: the
// result also goes into "taskbar_restart.txt" in the working directory.
int main(int argc, char** argv) {
  const int result = Run(argc, argv);
  if (std::FILE* file = std::fopen("taskbar_restart.txt", "w")) {
    std::fprintf(file, "%d\n", result);
    std::fclose(file);
  }
  return result;
}
