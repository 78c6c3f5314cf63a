// Hand-made IPv4/ICMP packets and a reader of the 28-byte reply record, for the echo tests.
// Checksums are computed here independently of the facility's own code.
#pragma once

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/common/echo_reply_record.h"

namespace tvl::test {

using Bytes = std::vector<std::uint8_t>;

// The address in network byte order.
inline std::uint32_t Addr(const char* dotted) {
  in_addr address{};
  inet_pton(AF_INET, dotted, &address);
  return address.s_addr;
}

inline std::uint16_t Net16(std::uint16_t host) { return htons(host); }

inline Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline std::uint16_t InternetChecksum(const std::uint8_t* p, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < size; i += 2) {
    sum += static_cast<std::uint32_t>(p[i] << 8) + (i + 1 < size ? p[i + 1] : 0);
  }
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

inline void PutBig16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value >> 8);
  p[1] = static_cast<std::uint8_t>(value);
}

// An ICMP message; `rest` is the second 32-bit word exactly as it goes on the wire.
inline Bytes Icmp(std::uint8_t type, std::uint8_t code, const std::uint8_t (&rest)[4],
                  const Bytes& body) {
  // Sized once and filled in: GCC 12 at -O3 warns of a bound it cannot see for a range insert
  // that grows the vector (-Warray-bounds).
  Bytes message(8 + body.size());
  const std::uint8_t head[8] = {type, code, 0, 0, rest[0], rest[1], rest[2], rest[3]};
  std::copy(std::begin(head), std::end(head), message.begin());
  std::copy(body.begin(), body.end(), message.begin() + 8);
  PutBig16(&message[2], InternetChecksum(message.data(), message.size()));
  return message;
}

// An echo request or reply; identifier and sequence in network byte order.
inline Bytes Echo(std::uint8_t type, std::uint16_t identifier, std::uint16_t sequence,
                  const Bytes& payload) {
  std::uint8_t rest[4];
  std::memcpy(rest, &identifier, 2);
  std::memcpy(rest + 2, &sequence, 2);
  return Icmp(type, 0, rest, payload);
}

// An ICMP error quoting `original` (an IPv4 packet) as routers do: its header and 8 more bytes.
inline Bytes IcmpError(std::uint8_t type, std::uint8_t code, const Bytes& original) {
  const std::size_t headerSize = std::size_t{original.at(0) & 0x0Fu} * 4;
  const Bytes quoted(original.begin(),
                     original.begin() + std::min(original.size(), headerSize + 8));
  const std::uint8_t mtu[4] = {0, 0, 0x02, 0x40};  // next-hop MTU 576 where it applies
  const std::uint8_t unused[4] = {};
  return Icmp(type, code, type == 3 && code == 4 ? mtu : unused, quoted);
}

struct Ipv4Header {
  Ipv4Header(std::uint32_t from, std::uint32_t to) : source(from), destination(to) {}
  Ipv4Header& Ttl(std::uint8_t value) { return ttl = value, *this; }
  Ipv4Header& Tos(std::uint8_t value) { return tos = value, *this; }
  Ipv4Header& FlagsAndOffset(std::uint16_t value) { return flagsAndOffset = value, *this; }
  Ipv4Header& Options(Bytes value) { return options = std::move(value), *this; }

  std::uint32_t source;       // network byte order
  std::uint32_t destination;  // network byte order
  std::uint8_t ttl = 64;
  std::uint8_t tos = 0;
  std::uint16_t flagsAndOffset = 0x4000;  // don't fragment
  std::uint8_t protocol = 1;
  Bytes options;  // a multiple of 4 bytes
};

inline Bytes Ipv4(const Ipv4Header& h, const Bytes& payload) {
  const std::size_t headerSize = 20 + h.options.size();
  Bytes packet(headerSize, 0);
  packet[0] = static_cast<std::uint8_t>(0x40 | (headerSize / 4));
  packet[1] = h.tos;
  PutBig16(&packet[2], static_cast<std::uint16_t>(headerSize + payload.size()));
  PutBig16(&packet[6], h.flagsAndOffset);
  packet[8] = h.ttl;
  packet[9] = h.protocol;
  std::memcpy(&packet[12], &h.source, 4);
  std::memcpy(&packet[16], &h.destination, 4);
  std::copy(h.options.begin(), h.options.end(), packet.begin() + 20);
  PutBig16(&packet[10], InternetChecksum(packet.data(), headerSize));
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

// The 28-byte record at the start of a reply buffer.
inline platform::EchoReplyRecord ReadRecord(const std::uint8_t* p) {
  return platform::DecodeEchoReplyRecord(p);
}

// The low 32 bits of the address of the data area that follows the record.
inline std::uint32_t DataPointerOf(const std::uint8_t* buffer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(buffer + 28));
}

}  // namespace tvl::test
