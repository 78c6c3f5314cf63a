/*
 * Turns what an ICMP socket receives into an Outcome for one echo request, and builds the header
 * of that request. Raw sockets hand over whole IPv4 packets (ParseRawPacket), datagram sockets
 * only the ICMP message (ParseDatagramMessage), and errors queued on a socket come with the quoted
 * original (ParseQueuedError). Anything that does not answer the key comes back as a default
 * Outcome. The key's identifier, sequence and destination are kept in network byte order and
 * compared as stored. Checksum answers in wire form, so its result can be copied straight into a
 * header.
 */
#include "platform/linux/icmp_packet.h"

#include <cerrno>
#include <cstring>

#include "platform/echo.h"

namespace tvl::platform::icmp {
namespace {

// Fields that the key holds in network byte order are compared as stored.
std::uint16_t Raw16(const std::uint8_t* p) {
  std::uint16_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// Reads an IPv4 address as stored, so it can be compared with key.destination.
std::uint32_t Raw32(const std::uint8_t* p) {
  std::uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// Reads a big-endian field as a host number, for lengths, fragment fields and checksum words.
std::uint16_t Big16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// An IPv4 header at the start of `bytes` that carries ICMP: its length, or 0 when there is none.
// Only the header itself must be complete.
std::size_t IcmpCarryingHeaderSize(std::span<const std::uint8_t> bytes) {
  // The high nibble is the version and the low one the header length in 32-bit words: a first byte
  // of 0x45 gives version 4 and a 20-byte header.
  if (bytes.size() < kIpv4MinHeaderSize || (bytes[0] >> 4) != 4) return 0;
  const std::size_t headerSize = std::size_t{bytes[0] & 0x0Fu} * 4;
  if (headerSize < kIpv4MinHeaderSize || headerSize > bytes.size()) return 0;
  if (bytes[9] != kProtocolIcmp) return 0;
  return headerSize;
}

bool IsEchoRequestOf(std::span<const std::uint8_t> icmp, const EchoKey& key) {
  return icmp.size() >= kIcmpHeaderSize && icmp[0] == kEchoRequest && icmp[1] == 0 &&
         Raw16(&icmp[4]) == key.identifier && Raw16(&icmp[6]) == key.sequence;
}

bool IsEchoReplyTo(std::span<const std::uint8_t> icmp, std::uint32_t source, const EchoKey& key) {
  return icmp.size() >= kIcmpHeaderSize && icmp[0] == kEchoReply && icmp[1] == 0 &&
         Raw16(&icmp[4]) == key.identifier && Raw16(&icmp[6]) == key.sequence &&
         source == key.destination;
}

// The original datagram that an ICMP error quotes: its IPv4 header and at least the first 8
// bytes of its ICMP message, which must be our echo request.
bool QuotesRequestOf(std::span<const std::uint8_t> quoted, const EchoKey& key) {
  const std::size_t headerSize = IcmpCarryingHeaderSize(quoted);
  if (headerSize == 0) return false;
  // The low 13 bits are the fragment offset; a later fragment lacks the quoted ICMP header.
  if ((Big16(&quoted[6]) & 0x1FFFu) != 0) return false;  // only the first fragment has our header
  if (Raw32(&quoted[16]) != key.destination) return false;
  return IsEchoRequestOf(quoted.subspan(headerSize), key);
}

}  // namespace

Outcome ParseRawPacket(std::span<const std::uint8_t> packet, const EchoKey& key) {
  Outcome outcome;
  const std::size_t headerSize = IcmpCarryingHeaderSize(packet);
  if (headerSize == 0) return outcome;
  const std::size_t totalSize = Big16(&packet[2]);
  // Bytes past the IP total length are ignored, and the message must at least hold an ICMP header.
  if (totalSize < headerSize + kIcmpHeaderSize || totalSize > packet.size()) return outcome;
  const std::uint16_t fragment = Big16(&packet[6]);
  // The mask covers more-fragments (0x2000) and the offset, not don't-fragment: 0x4000 passes,
  // 0x2000 is dropped.
  if ((fragment & 0x3FFFu) != 0) return outcome;  // a fragment, not a whole message
  const auto message = packet.subspan(headerSize, totalSize - headerSize);
  // Summed with its own checksum field, an intact message sums to zero.
  if (Checksum(message) != 0) return outcome;

  const std::uint32_t source = Raw32(&packet[12]);
  outcome.address = source;
  outcome.ttl = packet[8];
  outcome.tos = packet[1];
  // The three flag bits: 0x4000 gives 2.
  outcome.flags = static_cast<std::uint8_t>(fragment >> 13);
  // A 24-byte header gives 4.
  outcome.optionsSize = static_cast<std::uint8_t>(headerSize - kIpv4MinHeaderSize);

  if (IsEchoReplyTo(message, source, key)) {
    outcome.verdict = Verdict::kReply;
    outcome.status = IP_SUCCESS;
    // The offset counts from the packet's start, past both headers.
    outcome.dataOffset = headerSize + kIcmpHeaderSize;
    outcome.dataSize = message.size() - kIcmpHeaderSize;
    return outcome;
  }
  const auto status = StatusForIcmpError(message[0], message[1]);
  // An error comes from a router, not from the destination, so the destination is matched in the
  // quoted datagram instead.
  if (status && QuotesRequestOf(message.subspan(kIcmpHeaderSize), key)) {
    outcome.verdict = Verdict::kError;
    outcome.status = *status;
    return outcome;
  }
  // A fresh Outcome, so the address and TTL filled in above are not handed back.
  return Outcome{};
}

Outcome ParseDatagramMessage(std::span<const std::uint8_t> message, std::uint32_t source,
                             const EchoKey& key) {
  Outcome outcome;
  if (!IsEchoReplyTo(message, source, key)) return outcome;
  outcome.verdict = Verdict::kReply;
  outcome.status = IP_SUCCESS;
  outcome.address = source;
  // No IP header comes with a datagram socket's message, so the data follows the ICMP header;
  // IsEchoReplyTo has ensured at least 8 bytes, so the size cannot underflow.
  outcome.dataOffset = kIcmpHeaderSize;
  outcome.dataSize = message.size() - kIcmpHeaderSize;
  return outcome;
}

Outcome ParseQueuedError(const QueuedError& error, std::span<const std::uint8_t> original,
                         const EchoKey& key) {
  Outcome outcome;
  if (error.origin != kErrorOriginIcmp || error.destination != key.destination) return outcome;
  const auto status = StatusForIcmpError(error.type, error.code);
  if (!status || !IsEchoRequestOf(original, key)) return outcome;
  outcome.verdict = Verdict::kError;
  outcome.status = *status;
  // The host that reported the error.
  outcome.address = error.offender;
  return outcome;
}

// nullopt for any type that is not an error about a datagram, which the parsers then ignore.
std::optional<std::int32_t> StatusForIcmpError(std::uint8_t type, std::uint8_t code) {
  switch (type) {
    case kDestinationUnreachable:
      switch (code) {
        case 0:   // network unreachable
        case 6:   // network unknown
        case 9:   // network administratively prohibited
        case 11:  // network unreachable for this type of service
          return IP_DEST_NET_UNREACHABLE;
        case 2:
          return IP_DEST_PROT_UNREACHABLE;
        case 3:
          return IP_DEST_PORT_UNREACHABLE;
        case 4:  // fragmentation needed but don't fragment set
          return IP_PACKET_TOO_BIG;
        case 5:
          return IP_BAD_ROUTE;  // source route failed
        default:                // host unreachable, unknown, isolated, prohibited...
          return IP_DEST_HOST_UNREACHABLE;
      }
    case kTimeExceeded:
      // Code 1 is a fragment reassembly timeout; any other code counts as expiry in transit.
      return code == 1 ? IP_TTL_EXPIRED_REASSEM : IP_TTL_EXPIRED_TRANSIT;
    case kParameterProblem:
      return IP_PARAM_PROBLEM;
    case kSourceQuench:
      return IP_SOURCE_QUENCH;
    default:
      return std::nullopt;
  }
}

std::int32_t StatusForErrno(int error) {
  switch (error) {
    case ENETUNREACH:
    case ENETDOWN:
      return IP_DEST_NET_UNREACHABLE;
    case EHOSTUNREACH:
    case EHOSTDOWN:
      return IP_DEST_HOST_UNREACHABLE;
    case ENOPROTOOPT:
      return IP_DEST_PROT_UNREACHABLE;
    case ECONNREFUSED:
      return IP_DEST_PORT_UNREACHABLE;
    case EMSGSIZE:
      return IP_PACKET_TOO_BIG;
    case ENOBUFS:
    case ENOMEM:
    case EAGAIN:
      return IP_NO_RESOURCES;
    case EPROTO:
      return IP_PARAM_PROBLEM;
    default:
      return IP_GENERAL_FAILURE;
  }
}

// The one's-complement sum of big-endian 16-bit words. An odd-length head is padded on its own, so
// it equals the sum of one joined buffer only when head has an even length.
std::uint16_t Checksum(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail) {
  std::uint64_t sum = 0;
  const auto add = [&sum](std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) sum += Big16(&bytes[i]);
    if (i < bytes.size()) sum += std::uint32_t{bytes[i]} << 8;
  };
  add(head);
  add(tail);
  while (sum >> 16) sum = (sum & 0xFFFFu) + (sum >> 16);
  const auto folded = static_cast<std::uint16_t>(~sum & 0xFFFFu);
  // Stored big-endian as on the wire; return the value whose memory form is that.
  const std::uint8_t wire[2] = {static_cast<std::uint8_t>(folded >> 8),
                                static_cast<std::uint8_t>(folded & 0xFFu)};
  // On a little-endian host a folded 0x1234 comes back as 0x3412, whose bytes in memory are 12 34.
  return Raw16(wire);
}

void WriteEchoRequestHeader(std::span<std::uint8_t, kIcmpHeaderSize> header, const EchoKey& key,
                            std::span<const std::uint8_t> payload) {
  header[0] = kEchoRequest;
  header[1] = 0;
  // The checksum field must be zero while the sum is taken.
  header[2] = header[3] = 0;
  std::memcpy(&header[4], &key.identifier, 2);
  std::memcpy(&header[6], &key.sequence, 2);
  const std::uint16_t sum = Checksum(header, payload);
  std::memcpy(&header[2], &sum, 2);
}

}  // namespace tvl::platform::icmp
