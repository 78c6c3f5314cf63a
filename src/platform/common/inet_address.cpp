#include "platform/common/inet_address.h"

namespace tvl::platform {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// One part of a dotted address: decimal, octal after a leading 0, hexadecimal after 0x. Leaves
// `p` on the first character after the part.
bool ParseAddressPart(const char*& p, std::uint32_t& value) {
  unsigned base = 10;
  if (*p == '0') {
    base = 8;
    ++p;
    if (*p == 'x' || *p == 'X') {
      base = 16;
      ++p;
      if (DigitValue(*p) >= 16) return false;  // "0x" needs a digit
    }
  } else if (DigitValue(*p) >= 10) {
    return false;
  }
  std::uint64_t sum = 0;
  for (int digit; (digit = DigitValue(*p)) < static_cast<int>(base); ++p) {
    sum = sum * base + static_cast<unsigned>(digit);
    if (sum > 0xFFFFFFFFu) return false;
  }
  value = static_cast<std::uint32_t>(sum);
  return true;
}

// The host-order value in network byte order, whatever the machine's own order.
std::uint32_t ToNetworkOrder(std::uint32_t host) {
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(host >> 24), static_cast<std::uint8_t>(host >> 16),
      static_cast<std::uint8_t>(host >> 8), static_cast<std::uint8_t>(host)};
  std::uint32_t network = 0;
  for (int i = 3; i >= 0; --i) network = network << 8 | bytes[i];
  return network;
}

}  // namespace

std::uint32_t ParseInetAddress(const char* text) {
  if (text == nullptr) return kNone;
  std::uint32_t parts[4] = {};
  int count = 0;
  const char* p = text;
  for (;;) {
    if (count == 4 || !ParseAddressPart(p, parts[count])) return kNone;
    ++count;
    if (*p == '\0') break;
    if (*p != '.') return kNone;
    ++p;
  }
  // The last part fills all the bytes the earlier parts leave.
  const std::uint32_t lastLimit = count == 1 ? 0xFFFFFFFFu : (0xFFFFFFFFu >> (8 * (count - 1)));
  std::uint32_t host = 0;
  for (int i = 0; i + 1 < count; ++i) {
    if (parts[i] > 0xFF) return kNone;
    host |= parts[i] << (24 - 8 * i);
  }
  if (parts[count - 1] > lastLimit) return kNone;
  host |= parts[count - 1];
  return ToNetworkOrder(host);
}

}  // namespace tvl::platform
