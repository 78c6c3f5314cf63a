// The window thread on Windows: the settings folder of a copy in Program Files, COM for the
// picture loader, the toolkit and its message loop.
#include <cwchar>
#include <functional>
#include <memory>
#include <string>

#include "platform/window_thread.h"
#include "platform/windows/win32.h"
#include "platform/windows/win32_gui.h"
#include "platform/windows/win32_toolkit.h"

namespace tvl::platform {

namespace {

std::wstring ShellFolder(int folder) {
  wchar_t path[260] = {};
  if (win32::SHGetFolderPathW(nullptr, folder, nullptr, 0, path) < 0) return {};
  return path;
}

std::wstring WithoutSlash(std::wstring path) {
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

// Whether path is folder or lies inside it (letters' case aside).
bool Inside(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty() || path.size() < folder.size()) return false;
  if (_wcsnicmp(path.c_str(), folder.c_str(), folder.size()) != 0) return false;
  return path.size() == folder.size() || path[folder.size()] == L'\\';
}

// The program keeps its settings in the folder it is started in. A copy installed for all the
// computer's users lives in Program Files, which they may not write: started in its own folder
// there (its shortcut's working folder, a double click in Explorer), it keeps each user's settings
// in that user's %APPDATA%\Tarvolink instead, made when missing.
void KeepSettingsOutOfProgramFiles() {
  std::wstring program(32768, L'\0');
  const win32::DWORD length =
      win32::GetModuleFileNameW(nullptr, program.data(), static_cast<win32::DWORD>(program.size()));
  if (length == 0 || length >= program.size()) return;
  program.resize(length);
  const std::size_t separator = program.find_last_of(L'\\');
  if (separator == std::wstring::npos) return;
  const std::wstring folder = WithoutSlash(program.substr(0, separator));
  std::wstring current(32768, L'\0');
  const win32::DWORD currentLength =
      win32::GetCurrentDirectoryW(static_cast<win32::DWORD>(current.size()), current.data());
  if (currentLength == 0 || currentLength >= current.size()) return;
  current.resize(currentLength);
  if (_wcsicmp(WithoutSlash(current).c_str(), folder.c_str()) != 0) return;
  if (!Inside(folder, WithoutSlash(ShellFolder(win32::CSIDL_PROGRAM_FILES))) &&
      !Inside(folder, WithoutSlash(ShellFolder(win32::CSIDL_PROGRAM_FILESX86)))) {
    return;
  }
  const std::wstring appData = ShellFolder(win32::CSIDL_APPDATA | win32::CSIDL_FLAG_CREATE);
  if (appData.empty()) return;
  const std::wstring settings = WithoutSlash(appData) + L"\\Tarvolink";
  win32::CreateDirectoryW(settings.c_str(), nullptr);
  win32::SetCurrentDirectoryW(settings.c_str());
}

}  // namespace

int RunWindowThread(const char* /*programPath*/,
                    const std::function<std::shared_ptr<void>(toolkit::Toolkit&)>& start) {
  KeepSettingsOutOfProgramFiles();
  // OLE's picture loader, which decodes the program's pictures, needs COM on this thread.
  const win32::HRESULT com = win32::CoInitializeEx(nullptr, win32::COINIT_APARTMENTTHREADED);
  int code = 0;
  {
    windows::Win32Toolkit toolkit;
    std::shared_ptr<void> program = start(toolkit);
    code = toolkit.Run();
    program.reset();
  }
  if (com >= 0) win32::CoUninitialize();
  return code;
}

}  // namespace tvl::platform
