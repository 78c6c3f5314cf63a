// The 28-byte reply record and the little-endian fields it is made of, on every system.
#include "platform/common/echo_reply_record.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/common/byte_order.h"

namespace tvl::platform {
namespace {

TEST(ByteOrder, FieldsAreLittleEndianWhateverTheMachine) {
  std::array<std::uint8_t, 4> bytes{};
  PutLittle32(bytes.data(), 0x11223344u);
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(GetLittle32(bytes.data()), 0x11223344u);
  PutLittle16(bytes.data(), 0xA1B2);
  EXPECT_EQ(bytes[0], 0xB2);
  EXPECT_EQ(bytes[1], 0xA1);
  EXPECT_EQ(GetLittle16(bytes.data()), 0xA1B2);
}

// A reply from 30.44.15.20 after 12 ms with 5 bytes of data, as the bytes lie in the buffer.
constexpr std::array<std::uint8_t, 28> kReplyBytes = {
    30,   44,   15,   20,    // Address, network byte order
    0,    0,    0,    0,     // Status 0
    12,   0,    0,    0,     // RoundTripTime
    5,    0,    0x34, 0x12,  // DataSize 5, Reserved 0x1234
    0x1C, 0x56, 0x34, 0x12,  // DataPointer
    64,   0x28, 2,    0,     // Ttl, Tos, Flags, OptionsSize
    0xEF, 0xBE, 0xAD, 0xDE,  // OptionsData
};

EchoReplyRecord KnownRecord() {
  EchoReplyRecord record;
  record.Address = 30u | 44u << 8 | 15u << 16 | 20u << 24;
  record.Status = 0;
  record.RoundTripTime = 12;
  record.DataSize = 5;
  record.Reserved = 0x1234;
  record.DataPointer = 0x1234561C;
  record.Options = {64, 0x28, 2, 0, 0xDEADBEEF};
  return record;
}

TEST(EchoReplyRecordCoding, KnownBytesBothWays) {
  EXPECT_EQ(DecodeEchoReplyRecord(kReplyBytes.data()), KnownRecord());
  std::array<std::uint8_t, 28> encoded{};
  EncodeEchoReplyRecord(KnownRecord(), encoded.data());
  EXPECT_EQ(encoded, kReplyBytes);

  EchoReplyRecord failure = StatusOnlyRecord(IP_REQ_TIMED_OUT);
  EncodeEchoReplyRecord(failure, encoded.data());
  EXPECT_EQ(GetLittle32(encoded.data() + 4), 11010u);
  EXPECT_EQ(DecodeEchoReplyRecord(encoded.data()), failure);
}

TEST(EchoReplyRecordCoding, WritesOnlyIntoABufferThatHoldsTheRecord) {
  for (const std::uint32_t size : {0u, 1u, 27u, 28u, 40u}) {
    std::vector<std::uint8_t> buffer(64, 0xA5);
    WriteEchoReplyRecord(buffer.data(), size, KnownRecord());
    const std::size_t written = size >= 28 ? 28 : 0;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      if (i < written) {
        EXPECT_EQ(buffer[i], kReplyBytes[i]) << size << " at " << i;
      } else {
        EXPECT_EQ(buffer[i], 0xA5) << size << " at " << i;
      }
    }
  }
  WriteEchoReplyRecord(nullptr, 278, KnownRecord());  // no buffer: nothing to write
}

}  // namespace
}  // namespace tvl::platform
