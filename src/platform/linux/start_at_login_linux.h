// The autostart entry of a desktop session (the XDG autostart folder), in parts tests reach.
#pragma once

#include <memory>
#include <string>

#include "common/result.h"
#include "platform/start_at_login.h"

namespace tvl::platform::linux_session {

// The entry that starts the launcher at this absolute path, as the menu entry does. Fails for a
// path that an entry cannot hold (a line break or another control character in it).
[[nodiscard]] Result<std::string> AutostartEntryText(const std::string& launcher);

// The entry "tarvolink.desktop" in configHome/autostart, starting the launcher
// "tarvolink-launch" in programDirectory. Both paths absolute.
std::unique_ptr<StartAtLogin> MakeStartAtLogin(std::string configHome,
                                               std::string programDirectory);

}  // namespace tvl::platform::linux_session
