// The settings file "defaults.inf" and the notice marker file "showwarning.inf", both in the
// current working directory, with their readers and writers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/toolkit.h"

namespace tvl::settings {

constexpr std::string_view kSettingsFile = "defaults.inf";
constexpr std::string_view kMarkerFile = "showwarning.inf";

// The load sequence's value holder, shared by RestoreOptions and NoticeDue: empty, or the last
// value read into it.
using ValueHolder = std::optional<std::string>;

// Reads the settings file: value 1 to Check2 ("hide at startup."), value 2 to Check1 ("Enable fast
// connection ."), values 3 and 4 read and dropped. Never reports a failure.
void RestoreOptions(ValueHolder& holder, toolkit::CheckBox& Check2, toolkit::CheckBox& Check1);

// Reads the marker file into the holder; true (show the notice) unless the holder then holds
// exactly "done". Never reports a failure.
bool NoticeDue(ValueHolder& holder);

// A failed write of either file is reported with a message that names the file and the system's
// reason.

// Writes the settings file from the two check boxes' values.
Status SaveOptions(std::int16_t check2Value, std::int16_t check1Value);

// Writes the marker file as one text line.
Status WriteNoticeMarker(std::string_view text);

}  // namespace tvl::settings
