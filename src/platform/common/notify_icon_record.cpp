/*
 * Converts a tray-icon record between the program's form, which has a UTF-16 tip, and the 88-byte
 * little-endian form, which has an ANSI tip. Six 32-bit fields sit at offsets 0 to 20 and the tip
 * at offset 24. Both directions pass the tip through FixedWidthTip, so it is always exactly 64
 * characters. TipText reads only the tip bytes and stops at the first NUL.
 */
#include "platform/common/notify_icon_record.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/common/byte_order.h"

namespace tvl::platform {

namespace {

void Put32(NotifyIconBytes& bytes, std::size_t offset, std::uint32_t value) {
  PutLittle32(bytes.data() + offset, value);
}

std::uint32_t Get32(const NotifyIconBytes& bytes, std::size_t offset) {
  return GetLittle32(bytes.data() + offset);
}

constexpr std::size_t kTipOffset = 24;

}  // namespace

std::u16string FixedWidthTip(std::u16string_view text) {
  // The text is cut to 64 UTF-16 units and then padded with blanks; for example, a 10-unit text
  // becomes those 10 units followed by 54 blanks.
  std::u16string tip(text.substr(0, kTipLength));
  tip.resize(kTipLength, u' ');
  return tip;
}

NotifyIconBytes EncodeNotifyIconData(const NotifyIconData& record) {
  NotifyIconBytes bytes{};
  Put32(bytes, 0, record.cbSize);
  Put32(bytes, 4, record.hWnd);
  Put32(bytes, 8, record.uID);
  Put32(bytes, 12, record.uFlags);
  Put32(bytes, 16, record.uCallbackMessage);
  Put32(bytes, 20, record.hIcon);
  // The code page is single-byte, but a character it cannot hold could still come out otherwise:
  // the field is exactly 64 bytes whatever the conversion gives.
  std::string ansi = WideToAnsi(FixedWidthTip(record.szTip));
  ansi.resize(kTipLength, ' ');
  std::copy(ansi.begin(), ansi.end(), bytes.begin() + kTipOffset);
  return bytes;
}

NotifyIconData DecodeNotifyIconData(const NotifyIconBytes& bytes) {
  NotifyIconData record;
  record.cbSize = Get32(bytes, 0);
  record.hWnd = Get32(bytes, 4);
  record.uID = Get32(bytes, 8);
  record.uFlags = Get32(bytes, 12);
  record.uCallbackMessage = Get32(bytes, 16);
  record.hIcon = Get32(bytes, 20);
  // Unlike TipText, the view spans all 64 bytes and does not stop at a NUL.
  const std::string_view ansi(reinterpret_cast<const char*>(bytes.data()) + kTipOffset, kTipLength);
  record.szTip = FixedWidthTip(AnsiToWide(ansi));
  return record;
}

std::string TipText(const NotifyIconBytes& bytes) {
  std::string_view ansi(reinterpret_cast<const char*>(bytes.data()) + kTipOffset, kTipLength);
  // When there is no NUL, find gives npos and substr keeps all 64 bytes.
  ansi = ansi.substr(0, ansi.find('\0'));
  return AnsiToUtf8(ansi);
}

}  // namespace tvl::platform
