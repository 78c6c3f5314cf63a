// Process services on Windows: a named mutex in the session's namespace for the single-instance
// rule, CreateProcess without a shell for starting programs.
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/windows/text_windows.h"
#include "platform/windows/win32.h"

namespace tvl::platform {

const char kDirectorySeparator = '\\';

// Icons and cursors are loaded from files, never from the program's resources: no instance.
const std::uint32_t kModuleInstance = 0;

namespace {

class WindowsProcessServices final : public ProcessServices {
 public:
  explicit WindowsProcessServices(std::string_view appName) : appName_(appName) {}

  ~WindowsProcessServices() override {
    if (instance_ != nullptr) win32::CloseHandle(instance_);
  }

  bool AnotherInstanceRuns() override {
    if (instance_ != nullptr) return false;  // this process holds the lock already
    // "Local\" keeps the name inside the user's logon session: another user's copy on the same
    // machine is no other instance of this one.
    const std::wstring name = L"Local\\" + windows::WideFromUtf8(appName_) + L".instance";
    win32::HANDLE mutex = win32::CreateMutexW(nullptr, 0, name.c_str());
    const win32::DWORD error = win32::GetLastError();
    if (mutex == nullptr) {
      // A name taken by an object of another kind, or one this user may not open, is held by
      // someone else: an instance runs.
      return error == win32::ERROR_ACCESS_DENIED || error == win32::ERROR_INVALID_HANDLE;
    }
    if (error == win32::ERROR_ALREADY_EXISTS) {
      win32::CloseHandle(mutex);
      return true;
    }
    instance_ = mutex;  // held until the process ends; the system releases it however it ends
    return false;
  }

  Status StartCommandLine(std::string_view commandLine, int windowStyle) override {
    std::wstring line = windows::WideFromUtf8(commandLine);
    std::vector<wchar_t> writable(line.begin(), line.end());  // CreateProcessW may write to it
    writable.push_back(L'\0');
    win32::STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = win32::STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<win32::WORD>(windowStyle);
    win32::PROCESS_INFORMATION started{};
    if (win32::CreateProcessW(nullptr, writable.data(), nullptr, nullptr, 0, 0, nullptr, nullptr,
                              &startup, &started) == 0) {
      return Failure{windows::LastErrorText()};
    }
    win32::CloseHandle(started.hThread);
    win32::CloseHandle(started.hProcess);
    return {};
  }

  std::string ProgramDirectory() override {
    std::wstring path(260, L'\0');
    for (;;) {
      const win32::DWORD length =
          win32::GetModuleFileNameW(nullptr, path.data(), static_cast<win32::DWORD>(path.size()));
      if (length == 0) return ".";
      if (length < path.size()) {
        path.resize(length);
        break;
      }
      if (path.size() >= 32768) return ".";  // longer than any path the system allows
      path.resize(path.size() * 2);
    }
    const auto separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) return ".";
    return windows::Utf8FromWide(std::wstring_view(path).substr(0, separator));
  }

  void EndProcessNow() override { win32::ExitProcess(0); }

 private:
  std::string appName_;
  win32::HANDLE instance_ = nullptr;
};

}  // namespace

std::unique_ptr<ProcessServices> MakeProcessServices(std::string_view appName) {
  return std::make_unique<WindowsProcessServices>(appName);
}

}  // namespace tvl::platform
