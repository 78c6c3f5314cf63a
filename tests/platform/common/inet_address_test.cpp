// The dotted-address parser behind inet_addr, without any socket library.
#include "platform/common/inet_address.h"

#include <gtest/gtest.h>

namespace tvl::platform {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The address a.b.c.d in network byte order: the first octet in the lowest byte.
constexpr std::uint32_t Octets(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return a | b << 8 | c << 16 | d << 24;
}

struct AddressCase {
  const char* text;
  std::uint32_t expected;
};

TEST(InetAddress, AcceptsTheDottedFormsAndNothingElse) {
  const AddressCase cases[] = {
      {"30.44.15.20", Octets(30, 44, 15, 20)},
      {"0.0.0.0", Octets(0, 0, 0, 0)},
      {"127.0.0.1", Octets(127, 0, 0, 1)},
      {"255.255.255.255", kNone},     // a valid address that looks like the failure value
      {"1.2.3", Octets(1, 2, 0, 3)},  // the last part fills the remaining bytes
      {"1.2.65535", Octets(1, 2, 255, 255)},
      {"1.16777215", Octets(1, 255, 255, 255)},
      {"4294967294", Octets(255, 255, 255, 254)},
      {"0x1e.054.0xF.20", Octets(30, 44, 15, 20)},  // hexadecimal and octal parts
      {"0X7F.1", Octets(127, 0, 0, 1)},
      {"00000000000000000012.0.0.1", Octets(10, 0, 0, 1)},
      {"", kNone},
      {"abc", kNone},
      {"localhost", kNone},
      {"1.2.3.4x", kNone},
      {"1.2.3.4 ", kNone},
      {" 1.2.3.4", kNone},
      {"1.2.3.4.", kNone},
      {"1.2.3.4.5", kNone},
      {"1..3.4", kNone},
      {".1.2.3", kNone},
      {"256.1.1.1", kNone},
      {"1.2.3.256", kNone},
      {"1.2.65536", kNone},
      {"1.16777216", kNone},
      {"4294967296", kNone},
      {"99999999999999999999", kNone},
      {"08.1.1.1", kNone},  // 8 is no octal digit
      {"0x.1.1.1", kNone},
      {"0x100.1.1.1", kNone},
      {"-1.2.3.4", kNone},
      {"+1.2.3.4", kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInetAddress(c.text), c.expected) << c.text;
  EXPECT_EQ(ParseInetAddress(nullptr), kNone);
}

}  // namespace
}  // namespace tvl::platform
