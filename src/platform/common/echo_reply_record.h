// The 28-byte reply record of the echo facility, in the 32-bit form that the program keeps on
// every system: at the start of a reply buffer, little-endian, with the echoed data behind it.
//
//   0 Address (network byte order)   4 Status          8 RoundTripTime (ms)
//  12 DataSize (16 bits)            14 Reserved (16)  16 DataPointer (32-bit address)
//  20 Options: Ttl, Tos, Flags, OptionsSize (1 byte each), OptionsData (32-bit address)
#pragma once

#include <cstdint>

#include "platform/echo.h"

namespace tvl::platform {

struct EchoReplyRecord {
  std::uint32_t Address = 0;  // network byte order: the first octet is the lowest byte
  std::int32_t Status = 0;
  std::uint32_t RoundTripTime = 0;
  std::uint16_t DataSize = 0;
  std::uint16_t Reserved = 0;
  std::uint32_t DataPointer = 0;
  IP_OPTION_INFORMATION Options;

  bool operator==(const EchoReplyRecord&) const = default;
};

// The record from the first kEchoReplyRecordSize bytes at `at`.
EchoReplyRecord DecodeEchoReplyRecord(const std::uint8_t* at);
// The record into the first kEchoReplyRecordSize bytes at `at`.
void EncodeEchoReplyRecord(const EchoReplyRecord& record, std::uint8_t* at);

// Writes the record at the start of a reply buffer of `size` bytes, when the buffer can hold it.
void WriteEchoReplyRecord(void* buffer, std::uint32_t size, const EchoReplyRecord& record);

// What every echo facility checks before it sends: the reply buffer must hold the record, the
// payload and kEchoReplySlack more bytes, and a payload size needs its bytes. IP_SUCCESS when the
// request may go out, else the status that refuses it.
std::int32_t RequestStatus(const void* RequestData, std::uint16_t RequestSize,
                           const void* ReplyBuffer, std::uint32_t ReplySize);

// A record that holds nothing but a status: what an echo that failed before or without an answer
// leaves in the reply buffer.
inline EchoReplyRecord StatusOnlyRecord(std::int32_t status) {
  EchoReplyRecord record;
  record.Status = status;
  return record;
}

// An echo that failed: the status goes into the reply buffer (when it holds a record) and no
// reply is counted.
inline std::uint32_t FailedEcho(void* ReplyBuffer, std::uint32_t ReplySize, std::int32_t status) {
  WriteEchoReplyRecord(ReplyBuffer, ReplySize, StatusOnlyRecord(status));
  return 0;
}

}  // namespace tvl::platform
