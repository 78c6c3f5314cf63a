// ICMP echo messages as the Linux echo facility sends and receives them. Pure functions over
// bytes: they decide whether a received packet answers a given echo request and what it says,
// and never read outside the bytes they are given. Shared by the facility, its tests and its
// fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tvl::platform::icmp {

constexpr std::size_t kIpv4MinHeaderSize = 20;
constexpr std::size_t kIpv4MaxHeaderSize = 60;
constexpr std::size_t kIcmpHeaderSize = 8;
constexpr std::uint8_t kProtocolIcmp = 1;

// ICMP message types.
constexpr std::uint8_t kEchoReply = 0;
constexpr std::uint8_t kDestinationUnreachable = 3;
constexpr std::uint8_t kSourceQuench = 4;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kTimeExceeded = 11;
constexpr std::uint8_t kParameterProblem = 12;

// Origin of an entry of a socket's error queue that an ICMP message caused (SO_EE_ORIGIN_ICMP).
constexpr std::uint8_t kErrorOriginIcmp = 2;

// What identifies one echo request. Every field in network byte order, as on the wire.
struct EchoKey {
  std::uint32_t destination = 0;
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
};

enum class Verdict : std::uint8_t {
  kIgnore,  // not about this request, or malformed
  kReply,   // the echo reply to this request
  kError,   // an ICMP error about this request
};

struct Outcome {
  Verdict verdict = Verdict::kIgnore;
  std::int32_t status = 0;    // IP status value (0 for a reply)
  std::uint32_t address = 0;  // the replier, or who reported the error; network byte order
  std::uint8_t ttl = 0;
  std::uint8_t tos = 0;
  std::uint8_t flags = 0;  // the IP header's flags: 2 don't fragment, 1 more fragments
  std::uint8_t optionsSize = 0;
  std::size_t dataOffset = 0;  // the echoed data within the parsed bytes (replies only)
  std::size_t dataSize = 0;
};

// A packet read from a raw ICMP socket: IPv4 header, then the ICMP message. The ICMP checksum
// is verified here (the kernel hands raw sockets packets before checking it).
Outcome ParseRawPacket(std::span<const std::uint8_t> packet, const EchoKey& key);

// A message read from a datagram ICMP socket: the ICMP message alone (the kernel has checked it)
// and the source address the kernel reports for it, in network byte order.
Outcome ParseDatagramMessage(std::span<const std::uint8_t> message, std::uint32_t source,
                             const EchoKey& key);

// An entry of a datagram ICMP socket's error queue.
struct QueuedError {
  std::uint8_t origin = 0;
  std::uint8_t type = 0;
  std::uint8_t code = 0;
  std::uint32_t offender = 0;     // who sent the ICMP error, network byte order; 0 if unknown
  std::uint32_t destination = 0;  // destination of the original packet, network byte order
};

// `original` is the part of our own request that the error carried back, from its ICMP header.
Outcome ParseQueuedError(const QueuedError& error, std::span<const std::uint8_t> original,
                         const EchoKey& key);

// The IP status for an ICMP error message, or nothing for a type that reports no failure of
// the request (redirects, for example).
std::optional<std::int32_t> StatusForIcmpError(std::uint8_t type, std::uint8_t code);

// The IP status for an errno value of a failed send or a pending socket error.
std::int32_t StatusForErrno(int error);

// The Internet checksum of `head` followed by `tail`, stored as on the wire (so a message that
// includes a correct checksum sums to 0). `head` must have an even size.
std::uint16_t Checksum(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail = {});

// Writes the 8-byte ICMP header of an echo request carrying `payload`, checksum included.
void WriteEchoRequestHeader(std::span<std::uint8_t, kIcmpHeaderSize> header, const EchoKey& key,
                            std::span<const std::uint8_t> payload);

}  // namespace tvl::platform::icmp
