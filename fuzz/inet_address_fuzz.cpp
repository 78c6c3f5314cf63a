// Arbitrary text through the dotted-address parser: no crash, no read past the text's end, and an
// address it accepts comes back the same when written as four decimal octets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/common/inet_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tvl::platform::ParseInetAddress;
  const std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
  const std::uint32_t address = ParseInetAddress(text.c_str());
  if (address == 0xFFFFFFFFu) return 0;
  std::string dotted;
  for (int i = 0; i < 4; ++i) {
    if (i != 0) dotted += '.';
    dotted += std::to_string(address >> (8 * i) & 0xFF);
  }
  if (ParseInetAddress(dotted.c_str()) != address) std::abort();
  return 0;
}
