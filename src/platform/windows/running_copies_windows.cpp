// Each running copy has one hidden window that owns all of its windows (win32_toolkit.cpp): its
// close ends the copy as a whole. The copy's process, not a window, is what is waited for.
#include <string>

#include "platform/running_copies.h"
#include "platform/windows/win32.h"
#include "platform/windows/win32_gui.h"
#include "platform/windows/win32_widgets.h"

namespace tvl::platform {

namespace {

namespace w = win32;

constexpr w::DWORD kSynchronize = 0x00100000;
constexpr w::DWORD kWaitObject0 = 0;
constexpr w::DWORD kWaitMs = 10000;
constexpr w::UINT kSendTimeoutMs = 5000;
constexpr w::UINT kAbortIfHung = 0x2;

}  // namespace

Status EndRunningCopies() {
  const w::DWORD self = w::GetCurrentProcessId();
  w::HWND after = nullptr;
  for (int copies = 0; copies < 64; ++copies) {
    w::HWND owner = w::FindWindowExW(nullptr, after, windows::kOwnerClass, nullptr);
    if (owner == nullptr) return {};
    w::DWORD process = 0;
    w::GetWindowThreadProcessId(owner, &process);
    if (process == self) {
      after = owner;
      continue;
    }
    w::HANDLE handle = w::OpenProcess(kSynchronize, 0, process);
    std::uintptr_t ignored = 0;
    w::SendMessageTimeoutW(owner, w::WM_CLOSE, 0, 0, kAbortIfHung, kSendTimeoutMs, &ignored);
    if (handle == nullptr) return Failure{"a running Tarvolink cannot be waited for"};
    const w::DWORD waited = w::WaitForSingleObject(handle, kWaitMs);
    w::CloseHandle(handle);
    if (waited != kWaitObject0) {
      return Failure{"a running Tarvolink (process " + std::to_string(process) +
                     ") did not end when asked to"};
    }
  }
  return Failure{"too many running copies of Tarvolink"};
}

}  // namespace tvl::platform
