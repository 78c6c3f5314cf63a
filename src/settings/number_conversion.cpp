/*
 * Parses a value's text into a 16-bit integer, rounding a fraction to the nearest integer with a
 * half going to the even one. A missing value counts as 0.
 */
#include "settings/number_conversion.h"

namespace tvl::settings {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::int16_t> ToInt16(const std::optional<std::string>& value) {
  if (!value) return std::int16_t{0};
  return TextToInt16(*value);
}

std::optional<std::int16_t> TextToInt16(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);

  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }

  std::size_t wholeEnd = 0;
  while (wholeEnd < text.size() && IsDigit(text[wholeEnd])) ++wholeEnd;
  std::string_view whole = text.substr(0, wholeEnd);
  std::string_view fraction;
  if (wholeEnd < text.size()) {
    // After the digits only a full stop may come, and after it only digits, so "1.2.3" and "1e3"
    // give nothing.
    if (text[wholeEnd] != '.') return std::nullopt;
    fraction = text.substr(wholeEnd + 1);
    for (char c : fraction) {
      if (!IsDigit(c)) return std::nullopt;
    }
  }
  // A lone sign or a lone full stop has no digit.
  if (whole.empty() && fraction.empty()) return std::nullopt;

  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  // Once leading zeros are dropped, more than five digits is out of range anyway, and at most five
  // keeps magnitude far from overflowing.
  if (whole.size() > 5) return std::nullopt;
  std::int32_t magnitude = 0;
  for (char c : whole) magnitude = magnitude * 10 + (c - '0');

  if (!fraction.empty()) {
    const char first = fraction.front();
    const bool beyondHalf = fraction.substr(1).find_first_not_of('0') != std::string_view::npos;
    // Rounds the magnitude: "2.5" gives 2, "3.5" gives 4, "2.51" gives 3. The sign comes
    // afterwards, so "-2.5" gives -2.
    if (first > '5' || (first == '5' && (beyondHalf || magnitude % 2 == 1))) ++magnitude;
  }

  const std::int32_t result = negative ? -magnitude : magnitude;
  // -32768 passes, since its magnitude 32768 fits in 32 bits before the sign is applied.
  if (result < INT16_MIN || result > INT16_MAX) return std::nullopt;
  return static_cast<std::int16_t>(result);
}

}  // namespace tvl::settings
