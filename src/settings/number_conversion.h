// Turning the text of a value into a 16-bit integer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvl::settings {

// Nothing gives 0. A text gives a number when it is, apart from spaces before and after it, an
// optional sign, decimal digits and an optional fraction after a full stop (at least one digit in
// all: "1", "-2", "+3", "1.5", "1.", ".5"); a fraction is rounded to the nearest integer with a
// half going to the even neighbour. Any other text, or a result outside -32768 to 32767, gives
// nothing.
[[nodiscard]] std::optional<std::int16_t> ToInt16(const std::optional<std::string>& value);
[[nodiscard]] std::optional<std::int16_t> TextToInt16(std::string_view text);

}  // namespace tvl::settings
