// Deciding whether a received packet answers our echo request, from hand-made packets.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "echo_packets.h"
#include "platform/echo.h"
#include "platform/linux/icmp_packet.h"

namespace tvl::platform {
namespace {

using namespace tvl::test;
using icmp::EchoKey;
using icmp::Verdict;

// The address the key expects replies from and requests to; kRouter stands for a hop that reports
// errors, and kUs is this host's address in every built packet.
const std::uint32_t kTarget = Addr("30.44.15.20");
const std::uint32_t kRouter = Addr("10.1.2.3");
const std::uint32_t kUs = Addr("192.0.2.7");
// The key every parse is matched against: destination kTarget, identifier 0x1234, sequence 7. Each
// ignored case below changes just one of these.
const EchoKey kKey{kTarget, Net16(0x1234), Net16(7)};
const Bytes kPayload = ToBytes("Text1");

// Our echo request as it left this host, used both as a looped-back packet and as the original
// quoted inside ICMP errors; the defaults match kKey, and the error cases vary the sequence or the
// destination to break the match.
Bytes OurRequest(std::uint16_t sequence = 7, std::uint32_t destination = kTarget) {
  return Ipv4(Ipv4Header(kUs, destination), Echo(8, Net16(0x1234), Net16(sequence), kPayload));
}

// A well-formed echo reply addressed to kUs; identifier and sequence are parameters so that single
// cases can mismatch them.
Bytes ReplyFrom(std::uint32_t source, std::uint16_t identifier, std::uint16_t sequence) {
  return Ipv4(Ipv4Header(source, kUs).Ttl(57).Tos(0x10),
              Echo(0, Net16(identifier), Net16(sequence), kPayload));
}

// An ICMP error of the given type and code, sent by kRouter to kUs, quoting original as the packet
// that caused it.
Bytes ErrorAbout(std::uint8_t type, std::uint8_t code, const Bytes& original) {
  return Ipv4(Ipv4Header(kRouter, kUs), IcmpError(type, code, original));
}

// One classification case. Status is compared only when the verdict is not kIgnore, so ignored
// cases leave it at 0.
struct RawCase {
  const char* name;
  std::function<Bytes()> packet;
  Verdict verdict;
  std::int32_t status = 0;
};

// Lets gtest print a case by its name instead of by its bytes in failure messages.
void PrintTo(const RawCase& c, std::ostream* os) { *os << c.name; }

class RawPacketTest : public testing::TestWithParam<RawCase> {};

TEST_P(RawPacketTest, Classifies) {
  // packet is a factory, so each case builds its bytes only when it runs.
  const Bytes packet = GetParam().packet();
  const auto outcome = icmp::ParseRawPacket(packet, kKey);
  EXPECT_EQ(outcome.verdict, GetParam().verdict);
  // An ignored packet carries no further fields worth checking.
  if (outcome.verdict == Verdict::kIgnore) return;
  EXPECT_EQ(outcome.status, GetParam().status);
  // Errors report the router that sent them and never any echo data.
  if (outcome.verdict == Verdict::kError) {
    EXPECT_EQ(outcome.address, kRouter);
    EXPECT_EQ(outcome.dataSize, 0u);
  }
}

Bytes WithChecksumBroken(Bytes packet) {
  // Byte 22 is the high byte of the ICMP checksum when the IP header is 20 bytes long; flipping
  // one bit must make the reply fail validation.
  packet[20 + 2] ^= 0x01;
  return packet;
}

// Drops the last drop bytes; drop must not exceed the size.
Bytes Cut(Bytes packet, std::size_t drop) {
  packet.resize(packet.size() - drop);
  return packet;
}

// Byte 0 holds version and header length, byte 9 the protocol; the cases set 0x65 (version 6),
// 0x44 (a 16-byte header, under the 20-byte minimum), 0x4F (60 bytes, longer than the packet) and
// protocol 17 (UDP). at() throws rather than writing past the end.
Bytes Patched(Bytes packet, std::size_t at, std::uint8_t value) {
  packet.at(at) = value;
  return packet;
}

// The last argument names each generated test after its case, so case names must stay unique and
// valid as gtest names.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawPacketTest,
    testing::Values(
        RawCase{"Reply", [] { return ReplyFrom(kTarget, 0x1234, 7); }, Verdict::kReply},
        RawCase{"ReplyWithWrongIdentifier", [] { return ReplyFrom(kTarget, 0x1235, 7); },
                Verdict::kIgnore},
        RawCase{"ReplyWithWrongSequence", [] { return ReplyFrom(kTarget, 0x1234, 6); },
                Verdict::kIgnore},
        RawCase{"ReplyFromElsewhere", [] { return ReplyFrom(kRouter, 0x1234, 7); },
                Verdict::kIgnore},
        RawCase{"ReplyWithBadChecksum",
                [] { return WithChecksumBroken(ReplyFrom(kTarget, 0x1234, 7)); }, Verdict::kIgnore},
        RawCase{"ReplyCutShort", [] { return Cut(ReplyFrom(kTarget, 0x1234, 7), 1); },
                Verdict::kIgnore},
        RawCase{"ReplyFragment",
                [] {
                  // 0x2000 in the flags and offset field sets only the more-fragments bit: even
                  // the first fragment of a reply is dropped, not parsed.
                  return Ipv4(Ipv4Header(kTarget, kUs).FlagsAndOffset(0x2000),
                              Echo(0, Net16(0x1234), Net16(7), kPayload));
                },
                Verdict::kIgnore},
        RawCase{"OurOwnRequestLoopedBack", [] { return OurRequest(); }, Verdict::kIgnore},
        RawCase{"NotIpv4", [] { return Patched(ReplyFrom(kTarget, 0x1234, 7), 0, 0x65); },
                Verdict::kIgnore},
        RawCase{"HeaderLengthBelowMinimum",
                [] { return Patched(ReplyFrom(kTarget, 0x1234, 7), 0, 0x44); }, Verdict::kIgnore},
        RawCase{"HeaderLengthBeyondPacket",
                [] { return Patched(ReplyFrom(kTarget, 0x1234, 7), 0, 0x4F); }, Verdict::kIgnore},
        RawCase{"NotIcmp", [] { return Patched(ReplyFrom(kTarget, 0x1234, 7), 9, 17); },
                Verdict::kIgnore},
        RawCase{"TooShortForAHeader",
                [] {
                  // Version 4 with a 20-byte header and a total length of 20, yet only four bytes
                  // are present.
                  return Bytes{0x45, 0, 0, 20};
                },
                Verdict::kIgnore},
        RawCase{"NetUnreachable", [] { return ErrorAbout(3, 0, OurRequest()); }, Verdict::kError,
                IP_DEST_NET_UNREACHABLE},
        RawCase{"HostUnreachable", [] { return ErrorAbout(3, 1, OurRequest()); }, Verdict::kError,
                IP_DEST_HOST_UNREACHABLE},
        RawCase{"ProtocolUnreachable", [] { return ErrorAbout(3, 2, OurRequest()); },
                Verdict::kError, IP_DEST_PROT_UNREACHABLE},
        RawCase{"PortUnreachable", [] { return ErrorAbout(3, 3, OurRequest()); }, Verdict::kError,
                IP_DEST_PORT_UNREACHABLE},
        RawCase{"FragmentationNeeded", [] { return ErrorAbout(3, 4, OurRequest()); },
                Verdict::kError, IP_PACKET_TOO_BIG},
        RawCase{"HostProhibited", [] { return ErrorAbout(3, 13, OurRequest()); }, Verdict::kError,
                IP_DEST_HOST_UNREACHABLE},
        RawCase{"TtlExpiredInTransit", [] { return ErrorAbout(11, 0, OurRequest()); },
                Verdict::kError, IP_TTL_EXPIRED_TRANSIT},
        RawCase{"TtlExpiredInReassembly", [] { return ErrorAbout(11, 1, OurRequest()); },
                Verdict::kError, IP_TTL_EXPIRED_REASSEM},
        RawCase{"ParameterProblem", [] { return ErrorAbout(12, 0, OurRequest()); }, Verdict::kError,
                IP_PARAM_PROBLEM},
        RawCase{"RedirectIsNoFailure", [] { return ErrorAbout(5, 1, OurRequest()); },
                Verdict::kIgnore},
        RawCase{"ErrorAboutAnotherRequest", [] { return ErrorAbout(3, 1, OurRequest(8)); },
                Verdict::kIgnore},
        RawCase{"ErrorAboutAnotherDestination",
                [] { return ErrorAbout(3, 1, OurRequest(7, kRouter)); }, Verdict::kIgnore},
        RawCase{"ErrorQuotingOnlyAnIpHeader",
                [] {
                  const Bytes request = OurRequest();
                  // Only the quoted request's 20-byte IP header, without the echo header that
                  // holds identifier and sequence, so the error cannot be matched to the key.
                  const Bytes header(request.begin(), request.begin() + 20);
                  // The four bytes of the ICMP error header after type, code and checksum, left
                  // zero.
                  const std::uint8_t unused[4] = {};
                  return Ipv4(Ipv4Header(kRouter, kUs), Icmp(3, 1, unused, header));
                },
                Verdict::kIgnore}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RawPacket, ReportsTheReplyFieldsAndData) {
  // Four option bytes make the IP header 24 bytes long, so the data offset cannot be taken as
  // fixed.
  Bytes packet =
      Ipv4(Ipv4Header(kTarget, kUs).Ttl(57).Tos(0x10).Options({1, 1, 1, 0}),  // 4 options bytes
           Echo(0, Net16(0x1234), Net16(7), kPayload));
  packet.push_back(0xEE);  // bytes past the IP total length are not data
  const auto outcome = icmp::ParseRawPacket(packet, kKey);
  ASSERT_EQ(outcome.verdict, Verdict::kReply);
  EXPECT_EQ(outcome.status, IP_SUCCESS);
  EXPECT_EQ(outcome.address, kTarget);
  EXPECT_EQ(outcome.ttl, 57);
  EXPECT_EQ(outcome.tos, 0x10);
  EXPECT_EQ(outcome.flags, 2);  // don't fragment
  EXPECT_EQ(outcome.optionsSize, 4);
  ASSERT_EQ(outcome.dataSize, 5u);
  // dataOffset indexes the whole packet: past the IP header with its options and past the 8-byte
  // echo header.
  EXPECT_EQ(Bytes(packet.begin() + outcome.dataOffset, packet.begin() + outcome.dataOffset + 5),
            kPayload);
}

// Every shortened form of a valid packet is dropped without reading past its end (the
// sanitizer build checks the reads: each prefix is a heap block of its own).
TEST(RawPacket, EveryTruncationIsIgnored) {
  // A reply and an error quoting our request, so truncation is checked on both parse paths.
  for (const Bytes& whole : {ReplyFrom(kTarget, 0x1234, 7), ErrorAbout(3, 1, OurRequest())}) {
    // size runs from 0 to one short of the whole, so every proper prefix is tried and the full
    // packet never is.
    for (std::size_t size = 0; size < whole.size(); ++size) {
      const Bytes prefix(whole.begin(), whole.begin() + size);
      EXPECT_EQ(icmp::ParseRawPacket(prefix, kKey).verdict, Verdict::kIgnore) << size;
    }
  }
}

TEST(DatagramMessage, MatchesIdentifierSequenceAndSource) {
  const Bytes reply = Echo(0, Net16(0x1234), Net16(7), kPayload);
  const auto outcome = icmp::ParseDatagramMessage(reply, kTarget, kKey);
  ASSERT_EQ(outcome.verdict, Verdict::kReply);
  EXPECT_EQ(outcome.address, kTarget);
  // A datagram socket hands over the ICMP message without its IP header, so data starts right
  // after the 8-byte echo header.
  EXPECT_EQ(outcome.dataOffset, 8u);
  EXPECT_EQ(outcome.dataSize, 5u);

  // A reply with no payload is still a reply.
  const auto empty =
      icmp::ParseDatagramMessage(Echo(0, Net16(0x1234), Net16(7), {}), kTarget, kKey);
  EXPECT_EQ(empty.verdict, Verdict::kReply);
  EXPECT_EQ(empty.dataSize, 0u);

  // Wrong identifier, wrong sequence, a request instead of a reply, and seven bytes, one short of
  // an echo header.
  const Bytes ignored[] = {
      Echo(0, Net16(0x1235), Net16(7), kPayload), Echo(0, Net16(0x1234), Net16(8), kPayload),
      Echo(8, Net16(0x1234), Net16(7), kPayload), Bytes(reply.begin(), reply.begin() + 7)};
  for (const Bytes& message : ignored) {
    EXPECT_EQ(icmp::ParseDatagramMessage(message, kTarget, kKey).verdict, Verdict::kIgnore);
  }
  // The same valid reply is ignored when the socket reports a sender other than the key's
  // destination.
  EXPECT_EQ(icmp::ParseDatagramMessage(reply, kRouter, kKey).verdict, Verdict::kIgnore);
}

TEST(QueuedError, MatchesTheQuotedRequest) {
  const Bytes original = Echo(8, Net16(0x1234), Net16(7), kPayload);
  // Origin, type, code, the address that reported the error, and the destination of the failed
  // packet, in the order the cases below use them.
  const icmp::QueuedError hostUnreachable{icmp::kErrorOriginIcmp, 3, 1, kRouter, kTarget};
  // original is the quoted echo message alone, with no IP header.
  const auto outcome = icmp::ParseQueuedError(hostUnreachable, original, kKey);
  EXPECT_EQ(outcome.verdict, Verdict::kError);
  EXPECT_EQ(outcome.status, IP_DEST_HOST_UNREACHABLE);
  EXPECT_EQ(outcome.address, kRouter);

  const icmp::QueuedError expired{icmp::kErrorOriginIcmp, 11, 0, kRouter, kTarget};
  EXPECT_EQ(icmp::ParseQueuedError(expired, original, kKey).status, IP_TTL_EXPIRED_TRANSIT);

  const icmp::QueuedError local{1, 0, 0, 0, kTarget};  // raised by this host on sending
  // An error about a packet sent to kRouter, not to the key's destination.
  const icmp::QueuedError elsewhere{icmp::kErrorOriginIcmp, 3, 1, kRouter, kRouter};
  EXPECT_EQ(icmp::ParseQueuedError(local, original, kKey).verdict, Verdict::kIgnore);
  EXPECT_EQ(icmp::ParseQueuedError(elsewhere, original, kKey).verdict, Verdict::kIgnore);
  // A quoted request one byte short of an echo header.
  EXPECT_EQ(
      icmp::ParseQueuedError(hostUnreachable, Bytes(original.begin(), original.begin() + 7), kKey)
          .verdict,
      Verdict::kIgnore);
  // A quoted request with sequence 9 instead of the key's 7.
  EXPECT_EQ(
      icmp::ParseQueuedError(hostUnreachable, Echo(8, Net16(0x1234), Net16(9), {}), kKey).verdict,
      Verdict::kIgnore);
}

TEST(StatusForErrno, MapsKernelErrorsToIpStatus) {
  // Several errno values share a status: both network errors give net unreachable, and EACCES,
  // EPERM and EINVAL all give IP_GENERAL_FAILURE.
  const std::pair<int, std::int32_t> cases[] = {
      {ENETUNREACH, IP_DEST_NET_UNREACHABLE},
      {ENETDOWN, IP_DEST_NET_UNREACHABLE},
      {EHOSTUNREACH, IP_DEST_HOST_UNREACHABLE},
      {EHOSTDOWN, IP_DEST_HOST_UNREACHABLE},
      {ENOPROTOOPT, IP_DEST_PROT_UNREACHABLE},
      {ECONNREFUSED, IP_DEST_PORT_UNREACHABLE},
      {EMSGSIZE, IP_PACKET_TOO_BIG},
      {ENOBUFS, IP_NO_RESOURCES},
      {EAGAIN, IP_NO_RESOURCES},
      {EACCES, IP_GENERAL_FAILURE},
      {EPERM, IP_GENERAL_FAILURE},
      {EINVAL, IP_GENERAL_FAILURE},
  };
  // The streamed errno number names the case that failed.
  for (const auto& [error, status] : cases) EXPECT_EQ(icmp::StatusForErrno(error), status) << error;
}

TEST(EchoRequestHeader, CarriesKeyAndAValidChecksum) {
  const Bytes payload = ToBytes("odd");  // an odd size pads the checksum with a zero byte
  std::uint8_t header[8];
  // Writes type, code, checksum, identifier and sequence into the 8-byte buffer; the checksum also
  // covers payload, which the call does not copy.
  icmp::WriteEchoRequestHeader(header, kKey, payload);
  Bytes message(header, header + 8);
  message.insert(message.end(), payload.begin(), payload.end());
  // Comparing against the message Echo builds checks the checksum byte for byte.
  EXPECT_EQ(message, Echo(8, Net16(0x1234), Net16(7), payload));
}

}  // namespace
}  // namespace tvl::platform
