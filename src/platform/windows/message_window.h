// A window that is never shown and only receives messages, such as the shell's notifications
// about a tray icon.
#pragma once

#include <cstdint>

namespace tvl::platform::windows {

class MessageWindow {
 public:
  MessageWindow();
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // Its window handle in the program's 32-bit form; 0 when the system made none.
  std::uint32_t Handle() const;

 private:
  void* window_ = nullptr;
};

}  // namespace tvl::platform::windows
