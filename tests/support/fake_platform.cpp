#include "support/fake_platform.h"

#include <arpa/inet.h>

#include <algorithm>

namespace tvl::test {

std::uint32_t FakeEcho::inet_addr(const char* cp) {
  in_addr address{};
  if (inet_pton(AF_INET, cp, &address) != 1) return platform::kInaddrNone;
  return address.s_addr;
}

std::uint32_t FakeEcho::IcmpSendEcho(platform::HANDLE, std::uint32_t address, const void* data,
                                     std::uint16_t size, const platform::IP_OPTION_INFORMATION*,
                                     void* reply, std::uint32_t replySize, std::uint32_t timeout) {
  sent.push_back({address, std::string(static_cast<const char*>(data), size)});
  timeouts.push_back(timeout);
  replySizes.push_back(replySize);
  auto* out = static_cast<std::uint8_t*>(reply);
  auto put = [out](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put(0, status == 0 ? address : 0);
  put(4, static_cast<std::uint32_t>(status));
  put(8, status == 0 ? roundTrip : 0);
  if (status == 0 && echoData) {
    put(12, size | static_cast<std::uint32_t>(reserved) << 16);
    put(16, 0x00123456u + 28);
    std::copy_n(static_cast<const std::uint8_t*>(data), std::min<std::size_t>(size, replySize - 28),
                out + 28);
  }
  return status == 0 ? 1 : 0;
}

}  // namespace tvl::test
