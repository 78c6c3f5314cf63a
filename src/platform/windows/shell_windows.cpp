// The shell's notification area and the icon functions of user32 on Windows. The program's
// 88-byte ANSI record is translated into the system's 64-bit record for each call and back after
// it; window and icon handles keep their 32 significant bits in the program's fields.
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/common/byte_order.h"
#include "platform/common/cursor_file.h"
#include "platform/files.h"
#include "platform/system_shell.h"
#include "platform/windows/text_windows.h"
#include "platform/windows/win32.h"
#include "platform/windows/win32_gui.h"
#include "platform/windows/win32_toolkit.h"

namespace tvl::platform {

namespace {

constexpr std::size_t kTipOffset = 24;

class WindowsShell;
WindowsShell* g_shell = nullptr;

class WindowsShell final : public Shell {
 public:
  WindowsShell() {
    g_shell = this;
    if (windows::Win32Toolkit* toolkit = windows::CurrentToolkit()) {
      // When the taskbar starts (Explorer started late at logon, or restarted), the icons it had
      // are added anew, and the program hears that the shell takes icons now.
      toolkit->OnTaskbarCreated([this] {
        for (auto& [key, icon] : icons_) win32::Shell_NotifyIconA(NIM_ADD, &icon);
        Announce();
      });
      // On a screen of other dots per inch the notification area's icons have another size: the
      // icons are made anew at it.
      toolkit->OnDpiChanged([this, toolkit] { RemakeIcons(toolkit->Screen().smallIconSize); });
      // A program run with higher rights than the shell's filters messages from it; the
      // taskbar's announcement is let through to the window that receives it.
      const auto owner = static_cast<win32::HWND>(toolkit->Owner());
      const win32::UINT taskbarCreated = win32::RegisterWindowMessageW(L"TaskbarCreated");
      if (owner != nullptr && taskbarCreated != 0) {
        win32::ChangeWindowMessageFilterEx(owner, taskbarCreated, win32::MSGFLT_ALLOW, nullptr);
      }
    }
  }
  ~WindowsShell() override {
    StopRetrying();
    for (auto& [key, copy] : copies_) win32::DestroyIcon(copy);
    if (g_shell == this) g_shell = nullptr;
  }
  WindowsShell(const WindowsShell&) = delete;
  WindowsShell& operator=(const WindowsShell&) = delete;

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
    FollowRefusals(dwMessage, native, result != 0);

    PutLittle32(record + 4, win32::Handle32(native.hWnd));
    PutLittle32(record + 8, native.uID);
    PutLittle32(record + 12, native.uFlags);
    PutLittle32(record + 16, native.uCallbackMessage);
    PutLittle32(record + 20, win32::Handle32(native.hIcon));
    std::memcpy(record + kTipOffset, native.szTip, kTipLength);
    return result;
  }

  void OnTrayAvailabilityChanged(std::function<void()> handler) override {
    handlers_.push_back(std::move(handler));
  }

 private:
  // The icons the shell shows, as last added or changed.
  void Remember(std::uint32_t message, const win32::NOTIFYICONDATAA& record, bool done) {
    if (!done) return;
    const std::pair key{record.hWnd, record.uID};
    if (message == NIM_DELETE || (record.uFlags & NIF_ICON) != 0) ForgetCopy(key);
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

  // An add that the shell refused for an icon it does not have (its taskbar not running yet, or
  // too busy to answer) is tried again later: the program hears of it as of a notification area
  // that came, first after a second, then less and less often. An add taken, or the icon's
  // delete, ends the waiting.
  void FollowRefusals(std::uint32_t message, const win32::NOTIFYICONDATAA& record, bool done) {
    const std::pair key{record.hWnd, record.uID};
    if (message == NIM_ADD && !done && record.hWnd != nullptr && !icons_.contains(key)) {
      refused_.insert(key);
    } else if ((message == NIM_ADD && done) || message == NIM_DELETE) {
      refused_.erase(key);
    }
    if (refused_.empty()) {
      StopRetrying();
    } else if (retryTimer_ == 0) {
      retryDelayMs_ = kFirstRetryMs;
      retryTimer_ = win32::SetTimer(nullptr, 0, retryDelayMs_, &RetryTick);
    }
  }

  // Each icon the shell shows, copied at side x side pixels and shown in its place; the copy is
  // the shell's own until the program gives the icon another picture or deletes it.
  void RemakeIcons(int side) {
    for (auto& [key, kept] : icons_) {
      if (kept.hIcon == nullptr) continue;
      auto* copy = win32::CopyImage(kept.hIcon, kImageIcon, side, side, 0);
      if (copy == nullptr) continue;
      win32::NOTIFYICONDATAA changed = kept;
      changed.uFlags = NIF_ICON;
      changed.hIcon = copy;
      if (win32::Shell_NotifyIconA(NIM_MODIFY, &changed) == 0) {
        win32::DestroyIcon(copy);
        continue;
      }
      ForgetCopy(key);
      copies_[key] = copy;
    }
  }

  void ForgetCopy(const std::pair<win32::HWND, win32::UINT>& key) {
    const auto found = copies_.find(key);
    if (found == copies_.end()) return;
    win32::DestroyIcon(found->second);
    copies_.erase(found);
  }

  static void RetryTick(win32::HWND /*window*/, win32::UINT /*message*/, std::uintptr_t id,
                        win32::DWORD /*time*/) {
    WindowsShell* shell = g_shell;
    if (shell == nullptr || id != shell->retryTimer_) {
      win32::KillTimer(nullptr, id);
      return;
    }
    if (shell->retryDelayMs_ < kLastRetryMs) {
      shell->retryDelayMs_ *= 2;
      shell->retryTimer_ = win32::SetTimer(nullptr, id, shell->retryDelayMs_, &RetryTick);
    }
    shell->Announce();
  }

  void StopRetrying() {
    if (retryTimer_ != 0) win32::KillTimer(nullptr, retryTimer_);
    retryTimer_ = 0;
  }

  void Announce() {
    // A handler may add a handler of its own: go over the ones there are now.
    const std::vector<std::function<void()>> handlers = handlers_;
    for (const auto& handler : handlers) handler();
  }

  static constexpr win32::UINT kFirstRetryMs = 1000;
  static constexpr win32::UINT kLastRetryMs = 32000;

  std::map<std::pair<win32::HWND, win32::UINT>, win32::NOTIFYICONDATAA> icons_;
  std::set<std::pair<win32::HWND, win32::UINT>> refused_;
  std::map<std::pair<win32::HWND, win32::UINT>, win32::HANDLE> copies_;
  static constexpr win32::UINT kImageIcon = 1;
  std::vector<std::function<void()>> handlers_;
  std::uintptr_t retryTimer_ = 0;
  win32::UINT retryDelayMs_ = kFirstRetryMs;
};

// Whether the file at path (UTF-8) is one the system's loader may be given: read
// whole, up to the size an icon file may have, and checked by the program's own reader. The
// system's readers of icons and animated cursors trust what they read; a damaged file given to
// them may bring the program down.
bool LoadableImageFile(const std::string& path) {
  const std::optional<std::vector<std::uint8_t>> bytes = ReadFileUpTo(path, kMaxCursorFileBytes);
  return bytes && CheckIconOrCursorFile(*bytes).Ok();
}

class WindowsImages final : public Images {
 public:
  std::uint32_t LoadImageA(std::uint32_t instance, const std::string& path, std::uint32_t type,
                           int cx, int cy, std::uint32_t flags) override {
    // A file the program's reader refuses is a file that cannot be loaded.
    if ((flags & LR_LOADFROMFILE) != 0 && !LoadableImageFile(path)) return 0;
    // The wide call: the ANSI one would get a folder such as "Łódź Apps" with question marks.
    return win32::Handle32(
        win32::LoadImageW(static_cast<win32::HINSTANCE>(win32::HandleFrom32(instance)),
                          windows::WideFromUtf8(path).c_str(), type, cx, cy, flags));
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
