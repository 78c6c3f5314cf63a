/*
 * Converts the 28-byte little-endian echo reply record to and from its struct form, field by field
 * at fixed offsets through the byte-order helpers, so the layout is the same whatever the
 * machine's own order. RequestStatus vets a request's buffers before an echo goes out, and
 * WriteEchoReplyRecord writes a record only into a buffer large enough for it.
 */
#include "platform/common/echo_reply_record.h"

#include <cstring>

#include "platform/common/byte_order.h"

namespace tvl::platform {

EchoReplyRecord DecodeEchoReplyRecord(const std::uint8_t* at) {
  EchoReplyRecord record;
  // The address is copied as raw bytes rather than through GetLittle32, so its octets keep the
  // order they have in memory.
  std::memcpy(&record.Address, at, 4);  // kept in network byte order
  record.Status = static_cast<std::int32_t>(GetLittle32(at + 4));
  record.RoundTripTime = GetLittle32(at + 8);
  record.DataSize = GetLittle16(at + 12);
  record.Reserved = GetLittle16(at + 14);
  record.DataPointer = GetLittle32(at + 16);
  record.Options.Ttl = at[20];
  record.Options.Tos = at[21];
  record.Options.Flags = at[22];
  record.Options.OptionsSize = at[23];
  record.Options.OptionsData = GetLittle32(at + 24);
  return record;
}

void EncodeEchoReplyRecord(const EchoReplyRecord& record, std::uint8_t* at) {
  std::memcpy(at, &record.Address, 4);
  PutLittle32(at + 4, static_cast<std::uint32_t>(record.Status));
  PutLittle32(at + 8, record.RoundTripTime);
  PutLittle16(at + 12, record.DataSize);
  PutLittle16(at + 14, record.Reserved);
  PutLittle32(at + 16, record.DataPointer);
  at[20] = record.Options.Ttl;
  at[21] = record.Options.Tos;
  at[22] = record.Options.Flags;
  at[23] = record.Options.OptionsSize;
  PutLittle32(at + 24, record.Options.OptionsData);
}

std::int32_t RequestStatus(const void* RequestData, std::uint16_t RequestSize,
                           const void* ReplyBuffer, std::uint32_t ReplySize) {
  // The sum is taken in size_t, so it cannot wrap; for example, a 32-byte payload needs a
  // ReplySize of at least 28 + 32 + 8 = 68.
  if (ReplyBuffer == nullptr ||
      ReplySize < kEchoReplyRecordSize + std::size_t{RequestSize} + kEchoReplySlack) {
    return IP_BUF_TOO_SMALL;
  }
  // The buffer is checked first, so a request that fails both checks gets IP_BUF_TOO_SMALL. A null
  // payload passes only when its size is 0.
  if (RequestData == nullptr && RequestSize != 0) return IP_BAD_REQ;
  return IP_SUCCESS;
}

void WriteEchoReplyRecord(void* buffer, std::uint32_t size, const EchoReplyRecord& record) {
  // A buffer too small for the record is left untouched rather than partly written.
  if (buffer == nullptr || size < kEchoReplyRecordSize) return;
  EncodeEchoReplyRecord(record, static_cast<std::uint8_t*>(buffer));
}

}  // namespace tvl::platform
