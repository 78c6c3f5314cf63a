// What a restart of Explorer does to a running program, in two steps that the tray test takes
// one at a time:
//   taskbar_restart forget     the notification area loses the program's icon (the new taskbar
//                              knows nothing of the old one's icons); exits 0 when there was one
//   taskbar_restart announce   the new taskbar announces itself to every top-level window with the
//                              registered message "TaskbarCreated"
#include <cstring>

#include "platform/windows/win32_gui.h"

namespace {

using tvl::win32::HWND;

constexpr unsigned kNimDelete = 2;
constexpr unsigned kChild = 5;  // GW_CHILD
constexpr unsigned kNext = 2;   // GW_HWNDNEXT
const auto kBroadcast = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0xFFFF));

// The program's icon hangs on a child window of its main window, with the identifier 1.
int Forget() {
  HWND main = tvl::win32::FindWindowW(L"TarvolinkForm", L"Tarvolink (including cellphones)");
  if (main == nullptr) return 2;
  for (HWND child = tvl::win32::GetWindow(main, kChild); child != nullptr;
       child = tvl::win32::GetWindow(child, kNext)) {
    tvl::win32::NOTIFYICONDATAA record{};
    record.cbSize = sizeof record;
    record.hWnd = child;
    record.uID = 1;
    if (tvl::win32::Shell_NotifyIconA(kNimDelete, &record) != 0) return 0;
  }
  return 1;
}

int Announce() {
  const unsigned message = tvl::win32::RegisterWindowMessageW(L"TaskbarCreated");
  if (message == 0) return 2;
  return tvl::win32::PostMessageW(kBroadcast, message, 0, 0) != 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "forget") == 0) return Forget();
  if (argc == 2 && std::strcmp(argv[1], "announce") == 0) return Announce();
  return 3;
}
