#include "platform/windows/text_windows.h"

#include "platform/codepage.h"
#include "platform/windows/win32.h"

namespace tvl::platform::windows {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// Copies each UTF-16 unit into a wchar_t one by one; the static_assert above makes both types two
// bytes, so no unit is widened or cut.
std::wstring WideFromUtf8(std::string_view text) {
  const std::u16string wide = Utf8ToWide(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string Utf8FromWide(std::wstring_view text) {
  return WideToUtf8(std::u16string(text.begin(), text.end()));
}

// Lets the system allocate the text buffer, releases it with LocalFree, and cuts off trailing line
// ends, spaces and full stops. For example "Access is denied.\r\n" becomes "Access is denied"; a
// code with no system text yields "system error 1234".
std::string SystemErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  const win32::DWORD length = win32::FormatMessageW(
      win32::FORMAT_MESSAGE_ALLOCATE_BUFFER | win32::FORMAT_MESSAGE_FROM_SYSTEM |
          win32::FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length != 0 && buffer != nullptr) text.assign(buffer, length);
  if (buffer != nullptr) win32::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  if (text.empty()) return "system error " + std::to_string(code);
  return Utf8FromWide(text);
}

// Reads the thread's last error at the time of the call, so it must run before any other system
// call overwrites that error.
std::string LastErrorText() { return SystemErrorText(win32::GetLastError()); }

}  // namespace tvl::platform::windows
