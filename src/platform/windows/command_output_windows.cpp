// A Windows program of the GUI subsystem gets no console of its own: its text goes to the
// standard handles it was given (a pipe, a file), else to the console of the program that started
// it (cmd.exe, PowerShell), else into a message box.
#include <string>

#include "platform/command_output.h"
#include "platform/windows/text_windows.h"
#include "platform/windows/win32.h"
#include "platform/windows/win32_gui.h"

namespace tvl::platform {

namespace {

namespace w = win32;

constexpr w::DWORD kStdOutput = static_cast<w::DWORD>(-11);
constexpr w::DWORD kStdError = static_cast<w::DWORD>(-12);
constexpr w::DWORD kAttachParentProcess = static_cast<w::DWORD>(-1);
constexpr w::DWORD kFileTypeUnknown = 0;
constexpr w::DWORD kFileTypeChar = 2;
constexpr w::UINT kIconError = 0x10;
constexpr w::UINT kIconInformation = 0x40;

bool Usable(w::HANDLE handle) {
  return handle != nullptr && handle != w::INVALID_HANDLE_VALUE &&
         w::GetFileType(handle) != kFileTypeUnknown;
}

bool Write(w::HANDLE handle, std::string_view text) {
  if (text.empty()) return true;
  w::DWORD written = 0;
  if (w::GetFileType(handle) == kFileTypeChar) {
    // A console shows its own characters: the text goes to it whole.
    std::wstring wide = windows::WideFromUtf8(text);
    if (w::WriteConsoleW(handle, wide.c_str(), static_cast<w::DWORD>(wide.size()), &written,
                         nullptr) != 0) {
      return written == wide.size();
    }
  }
  return w::WriteFile(handle, text.data(), static_cast<w::DWORD>(text.size()), &written, nullptr) !=
             0 &&
         written == text.size();
}

}  // namespace

bool ShowCommandOutput(std::string_view out, std::string_view err) {
  w::HANDLE output = w::GetStdHandle(kStdOutput);
  w::HANDLE error = w::GetStdHandle(kStdError);
  if (!Usable(output) && !Usable(error) && w::AttachConsole(kAttachParentProcess) != 0) {
    w::HANDLE console = w::CreateFileW(L"CONOUT$", w::GENERIC_READ | w::GENERIC_WRITE,
                                       w::FILE_SHARE_READ | w::FILE_SHARE_WRITE, nullptr,
                                       w::OPEN_EXISTING, 0, nullptr);
    output = console;
    error = console;
  }
  if (Usable(output) || Usable(error)) {
    if (!Usable(output)) output = error;
    if (!Usable(error)) error = output;
    const bool written = Write(output, out);
    Write(error, err);
    return written;
  }
  std::string text(out);
  text += err;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  w::MessageBoxW(nullptr, windows::WideFromUtf8(text).c_str(), L"Tarvolink",
                 w::MB_OK | w::MB_SETFOREGROUND | (err.empty() ? kIconInformation : kIconError));
  return true;
}

}  // namespace tvl::platform
