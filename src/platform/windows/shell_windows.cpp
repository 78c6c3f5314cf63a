// The shell's notification area and the icon functions of user32 on Windows. The program's
// 88-byte ANSI record is translated into the system's 64-bit record for each call and back after
// it; window and icon handles keep their 32 significant bits in the program's fields.
#include <cstring>
#include <map>
#include <utility>

#include "platform/common/byte_order.h"
#include "platform/system_shell.h"
#include "platform/windows/win32.h"
#include "platform/windows/win32_toolkit.h"

namespace tvl::platform {

namespace {

constexpr std::size_t kTipOffset = 24;

class WindowsShell final : public Shell {
 public:
  WindowsShell() {
    // When the taskbar starts again (Explorer restarted), the icons it had are added anew.
    if (windows::Win32Toolkit* toolkit = windows::CurrentToolkit()) {
      toolkit->OnTaskbarCreated([this] {
        for (auto& [key, icon] : icons_) win32::Shell_NotifyIconA(NIM_ADD, &icon);
      });
    }
  }

  int Shell_NotifyIconA(std::uint32_t dwMessage, std::uint8_t* record) override {
    if (record == nullptr) return 0;
    // A record of another size is not the one the program knows: the system would refuse it.
    if (GetLittle32(record) != kNotifyIconDataSize) return 0;
    win32::NOTIFYICONDATAA native{};
    native.cbSize = sizeof native;
    native.hWnd = win32::HandleFrom32(GetLittle32(record + 4));
    native.uID = GetLittle32(record + 8);
    native.uFlags = GetLittle32(record + 12);
    native.uCallbackMessage = GetLittle32(record + 16);
    native.hIcon = win32::HandleFrom32(GetLittle32(record + 20));
    std::memcpy(native.szTip, record + kTipOffset, kTipLength);
    const win32::BOOL result = win32::Shell_NotifyIconA(dwMessage, &native);
    Remember(dwMessage, native, result != 0);

    PutLittle32(record + 4, win32::Handle32(native.hWnd));
    PutLittle32(record + 8, native.uID);
    PutLittle32(record + 12, native.uFlags);
    PutLittle32(record + 16, native.uCallbackMessage);
    PutLittle32(record + 20, win32::Handle32(native.hIcon));
    std::memcpy(record + kTipOffset, native.szTip, kTipLength);
    return result;
  }

 private:
  // The icons the shell shows, as last added or changed.
  void Remember(std::uint32_t message, const win32::NOTIFYICONDATAA& record, bool done) {
    if (!done) return;
    const std::pair key{record.hWnd, record.uID};
    if (message == NIM_DELETE) {
      icons_.erase(key);
      return;
    }
    win32::NOTIFYICONDATAA& kept = icons_[key];
    if (message == NIM_ADD) kept = record;
    if ((record.uFlags & NIF_MESSAGE) != 0) kept.uCallbackMessage = record.uCallbackMessage;
    if ((record.uFlags & NIF_ICON) != 0) kept.hIcon = record.hIcon;
    if ((record.uFlags & NIF_TIP) != 0) std::memcpy(kept.szTip, record.szTip, sizeof kept.szTip);
    kept.uFlags |= record.uFlags;
  }

  std::map<std::pair<win32::HWND, win32::UINT>, win32::NOTIFYICONDATAA> icons_;
};

class WindowsImages final : public Images {
 public:
  std::uint32_t LoadImageA(std::uint32_t instance, const std::string& path, std::uint32_t type,
                           int cx, int cy, std::uint32_t flags) override {
    return win32::Handle32(
        win32::LoadImageA(static_cast<win32::HINSTANCE>(win32::HandleFrom32(instance)),
                          path.c_str(), type, cx, cy, flags));
  }

  int DrawIconEx(std::uint32_t hdc, int x, int y, std::uint32_t icon, int cx, int cy,
                 std::uint32_t frameIndex, std::uint32_t brush, std::uint32_t flags) override {
    return win32::DrawIconEx(win32::HandleFrom32(hdc), x, y, win32::HandleFrom32(icon), cx, cy,
                             frameIndex, win32::HandleFrom32(brush), flags);
  }

  int DestroyIcon(std::uint32_t icon) override {
    return win32::DestroyIcon(win32::HandleFrom32(icon));
  }
};

}  // namespace

std::unique_ptr<Shell> MakeSystemShell() { return std::make_unique<WindowsShell>(); }
std::unique_ptr<Images> MakeSystemImages() { return std::make_unique<WindowsImages>(); }

}  // namespace tvl::platform
