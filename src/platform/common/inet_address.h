// The dotted IPv4 address forms that inet_addr takes, parsed without any socket library.
#pragma once

#include <cstdint>

namespace tvl::platform {

// The address in network byte order (the first octet in the lowest byte), or 0xFFFFFFFF
// (INADDR_NONE) for text that is not an address; a null pointer is no address either. One to
// four parts separated by dots, each decimal, octal after a leading 0 or hexadecimal after 0x;
// the last part fills the bytes that the earlier ones leave ("1.2.3" is 1.2.0.3). Nothing else
// may stand before, between or after the parts, not even a blank.
[[nodiscard]] std::uint32_t ParseInetAddress(const char* text);

}  // namespace tvl::platform
