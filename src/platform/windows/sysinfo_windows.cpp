// System information on Windows: the system's own single-byte (ANSI) name functions. Each call
// goes through a buffer of its own, so the caller's buffer changes only when the call succeeds.
#include <algorithm>
#include <vector>

#include "platform/sysinfo.h"
#include "platform/windows/win32.h"

namespace tvl::platform {
namespace {

template <typename Call>
int CallWithOwnBuffer(char* buffer, std::uint32_t* size, Call call) {
  if (buffer == nullptr || size == nullptr) return 0;
  std::vector<char> own(*size);
  win32::DWORD length = *size;
  const win32::BOOL result = call(own.data(), &length);
  if (result == 0) return 0;
  // The name and its NUL; what the caller's buffer held behind them stays.
  const auto nul = std::find(own.begin(), own.end(), '\0');
  std::copy(own.begin(), nul == own.end() ? nul : nul + 1, buffer);
  *size = static_cast<std::uint32_t>(length);
  return result;
}

class WindowsSystemInfo final : public SystemInfo {
 public:
  int GetComputerNameA(char* lpBuffer, std::uint32_t* nSize) override {
    return CallWithOwnBuffer(lpBuffer, nSize, [](char* buffer, win32::DWORD* size) {
      return win32::GetComputerNameA(buffer, size);
    });
  }
  int GetUserNameA(char* lpBuffer, std::uint32_t* pcbBuffer) override {
    return CallWithOwnBuffer(lpBuffer, pcbBuffer, [](char* buffer, win32::DWORD* size) {
      return win32::GetUserNameA(buffer, size);
    });
  }
};

}  // namespace

int lstrlenW(const char16_t* lpString) {
  return win32::lstrlenW(reinterpret_cast<const wchar_t*>(lpString));
}

std::unique_ptr<SystemInfo> MakeSystemInfo() { return std::make_unique<WindowsSystemInfo>(); }

}  // namespace tvl::platform
