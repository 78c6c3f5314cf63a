// The shell's notification area as the program sees it: the call that adds, changes and deletes
// icons with the 88-byte ANSI record that describes one icon
// (platform/common/notify_icon_record.h).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/common/notify_icon_record.h"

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
