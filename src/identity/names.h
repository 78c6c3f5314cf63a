// The computer and user names shown in the main window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/sysinfo.h"

namespace tvl::identity {

// The computer name (UTF-8), or nothing when the lookup left no NUL in its buffer.
[[nodiscard]] std::optional<std::string> LocalComputerName(platform::SystemInfo& system);

// The user name (UTF-8), or the empty text when the lookup fails.
[[nodiscard]] std::string LoggedInUserName(platform::SystemInfo& system);

// The part of text before its first NUL, or all of it.
std::u16string TrimAtNul(std::u16string_view text);

}  // namespace tvl::identity
