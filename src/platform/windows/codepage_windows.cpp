// The ANSI code page on Windows: the system's own (GetACP), converted by the system. A character
// the code page cannot hold becomes '?', without a "best fit" to a look-alike.
#include <algorithm>
#include <climits>

#include "platform/codepage.h"
#include "platform/windows/win32.h"

namespace tvl::platform {
namespace {

constexpr win32::DWORD WC_NO_BEST_FIT_CHARS = 0x400;

// The conversions take int lengths: longer texts go in pieces.
constexpr std::size_t kPiece = INT_MAX / 4;

}  // namespace

std::u16string AnsiToWide(std::string_view text) {
  std::u16string out;
  while (!text.empty()) {
    const std::string_view piece = text.substr(0, kPiece);
    const int size = static_cast<int>(piece.size());
    const int needed = win32::MultiByteToWideChar(win32::CP_ACP, 0, piece.data(), size, nullptr, 0);
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(needed > 0 ? needed : 0));
    if (needed > 0) {
      win32::MultiByteToWideChar(win32::CP_ACP, 0, piece.data(), size,
                                 reinterpret_cast<wchar_t*>(out.data() + start), needed);
    }
    text.remove_prefix(piece.size());
  }
  return out;
}

std::string WideToAnsi(std::u16string_view input) {
  // No ANSI code page holds a character beyond the first plane: a surrogate pair is one
  // character, so it becomes one '?', not two.
  std::u16string units(input);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const bool pair = units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() &&
                      units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
    units[kept++] = pair ? u'?' : units[i];
    if (pair) ++i;
  }
  units.resize(kept);
  std::u16string_view text(units);
  std::string out;
  while (!text.empty()) {
    const std::size_t length = std::min(text.size(), kPiece);
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int size = static_cast<int>(length);
    const int needed = win32::WideCharToMultiByte(win32::CP_ACP, WC_NO_BEST_FIT_CHARS, wide, size,
                                                  nullptr, 0, "?", nullptr);
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(needed > 0 ? needed : 0));
    if (needed > 0) {
      win32::WideCharToMultiByte(win32::CP_ACP, WC_NO_BEST_FIT_CHARS, wide, size,
                                 out.data() + start, needed, "?", nullptr);
    }
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace tvl::platform
