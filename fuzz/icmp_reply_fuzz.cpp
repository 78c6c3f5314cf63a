// Hostile bytes against the echo facility's reading of received ICMP packets, in each form a
// socket hands them over: raw (IPv4 header first), datagram (ICMP message alone) and an entry
// of the datagram socket's error queue.
//
// Input: byte 0 picks the form (bits 0-1) and whether to repair the ICMP checksum of a raw
// packet first (bit 2), so that mutations get past it; bytes 1-8 are the request's key
// (destination, identifier, sequence as on the wire); the rest is the form's input:
//   raw:       the packet
//   datagram:  4 bytes of source address, then the message
//   queued:    origin, type, code, 4 bytes offender, 4 bytes destination, then the quoted request
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/linux/icmp_packet.h"

namespace {

using namespace tvl::platform::icmp;

std::uint32_t Read32(const std::uint8_t* p) {
  std::uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Every outcome must describe bytes inside the input and carry a status that fits its verdict.
void CheckOutcome(const Outcome& outcome, const std::uint8_t* bytes, std::size_t size) {
  switch (outcome.verdict) {
    case Verdict::kIgnore:
      return;
    case Verdict::kReply: {
      Check(outcome.status == 0);
      Check(outcome.dataOffset >= kIcmpHeaderSize && outcome.dataOffset <= size);
      Check(outcome.dataSize <= size - outcome.dataOffset);
      // Copies the data area out, as the facility does, for the sanitizer to check the range.
      std::vector<std::uint8_t> copy(bytes + outcome.dataOffset,
                                     bytes + outcome.dataOffset + outcome.dataSize);
      Check(copy.size() == outcome.dataSize);
      return;
    }
    case Verdict::kError:
      Check(outcome.status >= 11001 && outcome.status <= 11050);
      Check(outcome.dataSize == 0);
      return;
  }
  Check(false);
}

// Stores a correct ICMP checksum into a raw packet whose headers are plausible.
void RepairChecksum(std::vector<std::uint8_t>& packet) {
  if (packet.size() < kIpv4MinHeaderSize) return;
  const std::size_t headerSize = std::size_t{packet[0] & 0x0Fu} * 4;
  const std::size_t total = std::size_t{packet[2]} << 8 | packet[3];
  if (headerSize < kIpv4MinHeaderSize || total > packet.size() ||
      total < headerSize + kIcmpHeaderSize) {
    return;
  }
  packet[headerSize + 2] = packet[headerSize + 3] = 0;
  const std::uint16_t sum = Checksum({packet.data() + headerSize, total - headerSize});
  std::memcpy(&packet[headerSize + 2], &sum, 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  const std::uint8_t mode = data[0];
  EchoKey key;
  key.destination = Read32(data + 1);
  std::memcpy(&key.identifier, data + 5, 2);
  std::memcpy(&key.sequence, data + 7, 2);
  data += 9;
  size -= 9;

  switch (mode & 0x03) {
    case 0:
    case 3: {
      // A copy of exactly the input's size, so that any read past it is caught.
      std::vector<std::uint8_t> packet(data, data + size);
      if ((mode & 0x04) != 0) RepairChecksum(packet);
      CheckOutcome(ParseRawPacket(packet, key), packet.data(), packet.size());
      break;
    }
    case 1: {
      if (size < 4) return 0;
      const std::vector<std::uint8_t> message(data + 4, data + size);
      CheckOutcome(ParseDatagramMessage(message, Read32(data), key), message.data(),
                   message.size());
      break;
    }
    case 2: {
      if (size < 11) return 0;
      QueuedError error;
      error.origin = data[0];
      error.type = data[1];
      error.code = data[2];
      error.offender = Read32(data + 3);
      error.destination = Read32(data + 7);
      const std::vector<std::uint8_t> original(data + 11, data + size);
      CheckOutcome(ParseQueuedError(error, original, key), original.data(), original.size());
      break;
    }
  }
  return 0;
}
