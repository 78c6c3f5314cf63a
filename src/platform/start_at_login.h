// Starting the program when the user logs in to the desktop: the session's autostart entry.
#pragma once

#include <memory>
#include <string>

#include "common/result.h"

namespace tvl::platform {

// What a change of the autostart entry did: the entry's file, and whether one was there before.
struct LoginEntry {
  std::string path;
  bool existed = false;
};

class StartAtLogin {
 public:
  virtual ~StartAtLogin() = default;

  // Writes the entry that starts the program at login as its menu entry does, replacing any
  // entry of the same name (one the desktop's own settings copied, or turned off, included).
  [[nodiscard]] virtual Result<LoginEntry> Enable() = 0;

  // Removes the entry; that there was none is no failure (existed is then false).
  [[nodiscard]] virtual Result<LoginEntry> Disable() = 0;
};

// The desktop session's autostart folder of this user ($XDG_CONFIG_HOME/autostart).
std::unique_ptr<StartAtLogin> MakeSystemStartAtLogin();

}  // namespace tvl::platform
