// Starting the program at logon on Windows: the shortcut Tarvolink.lnk in the user's Startup
// folder, the same one the installer makes: it starts this program in the user's settings folder
// (%APPDATA%\Tarvolink, made when missing), so that the settings never go to the program's own
// folder (Program Files, for a copy installed for every user).
#include <memory>
#include <string>

#include "platform/start_at_login.h"
#include "platform/windows/text_windows.h"
#include "platform/windows/win32.h"
#include "platform/windows/win32_gui.h"

namespace tvl::platform {

namespace {

namespace w = win32;

constexpr w::DWORD kClsctxInproc = 1;

// The methods of a shell link and of its file, in their order in the objects' tables (after
// QueryInterface, AddRef, Release).
struct ShellLinkTable {
  w::HRESULT (*QueryInterface)(void* self, const w::GUID* riid, void** out);
  w::ULONG (*AddRef)(void* self);
  w::ULONG (*Release)(void* self);
  void* GetPath;
  void* GetIDList;
  void* SetIDList;
  void* GetDescription;
  w::HRESULT (*SetDescription)(void* self, const wchar_t* text);
  void* GetWorkingDirectory;
  w::HRESULT (*SetWorkingDirectory)(void* self, const wchar_t* folder);
  void* GetArguments;
  void* SetArguments;
  void* GetHotkey;
  void* SetHotkey;
  void* GetShowCmd;
  w::HRESULT (*SetShowCmd)(void* self, int show);
  void* GetIconLocation;
  w::HRESULT (*SetIconLocation)(void* self, const wchar_t* path, int index);
  void* SetRelativePath;
  void* Resolve;
  w::HRESULT (*SetPath)(void* self, const wchar_t* path);
};
struct PersistFileTable {
  w::HRESULT (*QueryInterface)(void* self, const w::GUID* riid, void** out);
  w::ULONG (*AddRef)(void* self);
  w::ULONG (*Release)(void* self);
  void* GetClassID;
  void* IsDirty;
  void* Load;
  w::HRESULT (*Save)(void* self, const wchar_t* path, w::BOOL remember);
};
template <class Table>
struct Object {
  const Table* table;
};

constexpr w::GUID kClsidShellLink{0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr w::GUID kIidShellLinkW{0x000214F9, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr w::GUID kIidPersistFile{0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

constexpr char kShortcutName[] = "Tarvolink.lnk";
constexpr char kDescription[] = "Keeps an Internet connection in use";
constexpr int kShowNormal = 1;

Result<std::wstring> ShellFolder(int folder, const char* what) {
  wchar_t path[260] = {};
  if (w::SHGetFolderPathW(nullptr, folder | w::CSIDL_FLAG_CREATE, nullptr, 0, path) < 0) {
    return Failure{std::string("no ") + what + " folder"};
  }
  return std::wstring(path);
}

Result<std::wstring> ThisProgram() {
  std::wstring path(32768, L'\0');
  const w::DWORD length =
      w::GetModuleFileNameW(nullptr, path.data(), static_cast<w::DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return Failure{"the program's own path is unknown"};
  path.resize(length);
  return path;
}

bool Exists(const std::wstring& path) {
  return w::GetFileAttributesW(path.c_str()) != w::INVALID_FILE_ATTRIBUTES;
}

// Writes the shortcut at link: program started in folder, with its own icon.
Status WriteShortcut(const std::wstring& link, const std::wstring& program,
                     const std::wstring& folder) {
  const w::HRESULT com = w::CoInitializeEx(nullptr, w::COINIT_APARTMENTTHREADED);
  void* made = nullptr;
  Status result = Failure{"the shell cannot make shortcuts"};
  if (w::CoCreateInstance(&kClsidShellLink, nullptr, kClsctxInproc, &kIidShellLinkW, &made) >= 0 &&
      made != nullptr) {
    auto* shellLink = static_cast<Object<ShellLinkTable>*>(made);
    const ShellLinkTable& table = *shellLink->table;
    void* file = nullptr;
    if (table.SetPath(made, program.c_str()) >= 0 &&
        table.SetWorkingDirectory(made, folder.c_str()) >= 0 &&
        table.SetDescription(made, windows::WideFromUtf8(kDescription).c_str()) >= 0 &&
        table.SetIconLocation(made, program.c_str(), 0) >= 0 &&
        table.SetShowCmd(made, kShowNormal) >= 0 &&
        table.QueryInterface(made, &kIidPersistFile, &file) >= 0 && file != nullptr) {
      auto* persist = static_cast<Object<PersistFileTable>*>(file);
      if (persist->table->Save(file, link.c_str(), 1) >= 0) {
        result = {};
      } else {
        result = Failure{"cannot write " + windows::Utf8FromWide(link)};
      }
      persist->table->Release(file);
    }
    table.Release(made);
  }
  if (com >= 0) w::CoUninitialize();
  return result;
}

class WindowsStartAtLogin final : public StartAtLogin {
 public:
  Result<LoginEntry> Enable() override {
    const Result<std::wstring> startup = ShellFolder(w::CSIDL_STARTUP, "Startup");
    if (!startup) return Failure{startup.Error()};
    const Result<std::wstring> appData = ShellFolder(w::CSIDL_APPDATA, "application data");
    if (!appData) return Failure{appData.Error()};
    const Result<std::wstring> program = ThisProgram();
    if (!program) return Failure{program.Error()};
    const std::wstring settings = *appData + L"\\Tarvolink";
    if (!Exists(settings) && w::CreateDirectoryW(settings.c_str(), nullptr) == 0) {
      return Failure{"cannot make the settings folder " + windows::Utf8FromWide(settings)};
    }
    const std::wstring link = *startup + L"\\" + windows::WideFromUtf8(kShortcutName);
    const bool existed = Exists(link);
    if (const Status written = WriteShortcut(link, *program, settings); !written) {
      return Failure{written.Error()};
    }
    return LoginEntry{windows::Utf8FromWide(link), existed};
  }

  Result<LoginEntry> Disable() override {
    const Result<std::wstring> startup = ShellFolder(w::CSIDL_STARTUP, "Startup");
    if (!startup) return Failure{startup.Error()};
    const std::wstring link = *startup + L"\\" + windows::WideFromUtf8(kShortcutName);
    const bool existed = Exists(link);
    if (existed && w::DeleteFileW(link.c_str()) == 0) {
      return Failure{"cannot remove " + windows::Utf8FromWide(link)};
    }
    return LoginEntry{windows::Utf8FromWide(link), existed};
  }
};

}  // namespace

std::unique_ptr<StartAtLogin> MakeSystemStartAtLogin() {
  return std::make_unique<WindowsStartAtLogin>();
}

}  // namespace tvl::platform
