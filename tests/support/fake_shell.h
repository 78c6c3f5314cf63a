// A notification area in memory that keeps the shell's rules: an icon is known by its window and
// identifier; adding one that is present, or one without a window, is refused, and so is changing
// or deleting one that is absent. It can also refuse every add, as a shell does whose taskbar is
// not running yet.
#pragma once

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/shell.h"

namespace tvl::test {

class FakeShell : public platform::Shell {
 public:
  struct Call {
    std::uint32_t message;
    platform::NotifyIconBytes bytes;
    int result;
  };

  int Shell_NotifyIconA(std::uint32_t message, std::uint8_t* record) override {
    platform::NotifyIconBytes bytes;
    std::memcpy(bytes.data(), record, bytes.size());
    const platform::NotifyIconData data = platform::DecodeNotifyIconData(bytes);
    const std::pair key{data.hWnd, data.uID};
    const bool present = icons.contains(key);
    int result = 0;
    if (message == platform::NIM_ADD && !present && data.hWnd != 0 && !refuseAdd) {
      icons[key] = bytes;
      result = 1;
    } else if (message == platform::NIM_MODIFY && present) {
      icons[key] = bytes;
      result = 1;
    } else if (message == platform::NIM_DELETE && present) {
      icons.erase(key);
      result = 1;
    }
    calls.push_back({message, bytes, result});
    return result;
  }
  bool TrayAvailable() const override { return trayAvailable; }
  void OnTrayAvailabilityChanged(std::function<void()> handler) override {
    availabilityHandlers.push_back(std::move(handler));
  }
  // The notification area comes or goes.
  void SetTrayAvailable(bool available) {
    trayAvailable = available;
    for (const auto& handler : availabilityHandlers) handler();
  }

  // The shell takes icons again (its taskbar started) and says so, as it does when the
  // notification area comes.
  void AcceptAddsAgain() {
    refuseAdd = false;
    for (const auto& handler : availabilityHandlers) handler();
  }

  // The one icon shown, if exactly one is.
  const platform::NotifyIconBytes* Shown() const {
    return icons.size() == 1 ? &icons.begin()->second : nullptr;
  }

  std::vector<Call> calls;
  std::map<std::pair<std::uint32_t, std::uint32_t>, platform::NotifyIconBytes> icons;
  bool trayAvailable = true;
  bool refuseAdd = false;
  std::vector<std::function<void()>> availabilityHandlers;
};

}  // namespace tvl::test
