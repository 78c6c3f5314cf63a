// The shell's notification area as the program sees it: the 88-byte ANSI record that describes
// one icon, and the call that adds, changes and deletes icons with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tvl::platform {

// Messages of Shell_NotifyIconA.
constexpr std::uint32_t NIM_ADD = 0;
constexpr std::uint32_t NIM_MODIFY = 1;
constexpr std::uint32_t NIM_DELETE = 2;

// Which fields of the record are valid.
constexpr std::uint32_t NIF_MESSAGE = 1;
constexpr std::uint32_t NIF_ICON = 2;
constexpr std::uint32_t NIF_TIP = 4;

// Mouse messages, as the shell reports them in the low 16 bits of a notification.
constexpr std::uint32_t WM_MOUSEMOVE = 512;
constexpr std::uint32_t WM_LBUTTONDOWN = 513;
constexpr std::uint32_t WM_LBUTTONUP = 514;
constexpr std::uint32_t WM_LBUTTONDBLCLK = 515;
constexpr std::uint32_t WM_RBUTTONDOWN = 516;
constexpr std::uint32_t WM_RBUTTONUP = 517;
constexpr std::uint32_t WM_RBUTTONDBLCLK = 518;

constexpr std::size_t kNotifyIconDataSize = 88;
constexpr std::size_t kTipLength = 64;

// The record as the program holds it. The tip is always exactly kTipLength characters.
struct NotifyIconData {
  std::uint32_t cbSize = 0;
  std::uint32_t hWnd = 0;
  std::uint32_t uID = 0;
  std::uint32_t uFlags = 0;
  std::uint32_t uCallbackMessage = 0;
  std::uint32_t hIcon = 0;
  std::u16string szTip = std::u16string(kTipLength, u'\0');
};

using NotifyIconBytes = std::array<std::uint8_t, kNotifyIconDataSize>;

// The fixed-width assignment: text cut after its 64th character, or filled with blanks to 64.
std::u16string FixedWidthTip(std::u16string_view text);

// The 88-byte little-endian ANSI form: cbSize, hWnd, uID, uFlags, uCallbackMessage, hIcon at
// offsets 0 to 20, then the tip in the ANSI code page as 64 bytes at offset 24.
NotifyIconBytes EncodeNotifyIconData(const NotifyIconData& record);
NotifyIconData DecodeNotifyIconData(const NotifyIconBytes& bytes);

// The tip of an 88-byte record as the program's text: the ANSI bytes up to the first NUL, or all
// 64 when there is none.
std::string TipText(const NotifyIconBytes& bytes);

class Shell {
 public:
  virtual ~Shell() = default;
  // Carries out an add, change or delete with the record (88 bytes); nonzero on success. The
  // record may be written back.
  virtual int Shell_NotifyIconA(std::uint32_t dwMessage, std::uint8_t* record) = 0;
  // Whether the desktop has a notification area at this moment.
  virtual bool TrayAvailable() const { return true; }
  // Calls the handler on the window thread each time the notification area comes or goes (a
  // panel that ends or restarts). Shells whose area never changes never call it.
  virtual void OnTrayAvailabilityChanged(std::function<void()> handler) { (void)handler; }
};

}  // namespace tvl::platform
