// The 88-byte ANSI notification record that describes one tray icon to the shell, as the program
// holds it and as it goes to the shell: little-endian, the same on every system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvl::platform {

constexpr std::size_t kNotifyIconDataSize = 88;
constexpr std::size_t kTipLength = 64;

// The record as the program holds it. The tip is always exactly kTipLength characters.
struct NotifyIconData {
  std::uint32_t cbSize = 0;
  std::uint32_t hWnd = 0;
  std::uint32_t uID = 0;
  std::uint32_t uFlags = 0;
  std::uint32_t uCallbackMessage = 0;
  std::uint32_t hIcon = 0;
  std::u16string szTip = std::u16string(kTipLength, u'\0');
};

using NotifyIconBytes = std::array<std::uint8_t, kNotifyIconDataSize>;

// The fixed-width assignment: text cut after its 64th character, or filled with blanks to 64.
std::u16string FixedWidthTip(std::u16string_view text);

// The 88-byte little-endian ANSI form: cbSize, hWnd, uID, uFlags, uCallbackMessage, hIcon at
// offsets 0 to 20, then the tip in the ANSI code page as 64 bytes at offset 24.
NotifyIconBytes EncodeNotifyIconData(const NotifyIconData& record);
NotifyIconData DecodeNotifyIconData(const NotifyIconBytes& bytes);

// The tip of an 88-byte record as the program's text: the ANSI bytes up to the first NUL, or all
// 64 when there is none.
std::string TipText(const NotifyIconBytes& bytes);

}  // namespace tvl::platform
