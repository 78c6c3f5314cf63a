// The settings file "defaults.inf" and the notice marker file "showwarning.inf", both in the
// current working directory, with their readers and writers.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/toolkit.h"

namespace tvl::settings {

constexpr std::string_view kSettingsFile = "defaults.inf";
constexpr std::string_view kMarkerFile = "showwarning.inf";

// The load sequence's value holder, shared by RestoreOptions and NoticeDue: empty, or the last
// value read into it.
using ValueHolder = std::optional<std::string>;

// A settings or marker file that could not be written. what() names the file and the system's
// reason.
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the settings file: value 1 to Check2 ("hide at startup."), value 2 to Check1 ("Enable fast
// connection ."), values 3 and 4 read and dropped. Never reports a failure.
void RestoreOptions(ValueHolder& holder, toolkit::CheckBox& Check2, toolkit::CheckBox& Check1);

// Reads the marker file into the holder; true (show the notice) unless the holder then holds
// exactly "done". Never reports a failure.
bool NoticeDue(ValueHolder& holder);

// Writes the settings file from the two check boxes' values. Throws WriteError.
void SaveOptions(std::int16_t check2Value, std::int16_t check1Value);

// Writes the marker file as one text line. Throws WriteError.
void WriteNoticeMarker(std::string_view text);

}  // namespace tvl::settings
