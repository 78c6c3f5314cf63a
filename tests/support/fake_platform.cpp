/*
 * Implements the out-of-line parts of the test doubles for system information and echo. The name
 * calls copy into caller buffers the way the system calls do and record the sizes they were given.
 * IcmpSendEcho records each request, then fills the reply buffer from the scripted fields, writing
 * a record and optionally the echoed payload.
 */
#include "support/fake_platform.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage.h"
#include "platform/common/echo_reply_record.h"
#include "platform/common/inet_address.h"

namespace tvl::test {

int FakeSystemInfo::GetComputerNameA(char* buffer, std::uint32_t* size) {
  // Recorded before any check, so tests see the size even when the call fails.
  computerSizeSeen = *size;
  if (computerBytes) {
    // Copies at most *size bytes, adds no NUL and leaves *size alone; the result is whatever the
    // test scripted.
    std::memcpy(buffer, computerBytes->data(), std::min<std::size_t>(computerBytes->size(), *size));
    return computerResult;
  }
  // "LAPTOP" needs 7 bytes with its NUL, so a size of 6 fails; *size is not updated either way.
  if (computer.size() + 1 > *size) return 0;
  std::memcpy(buffer, computer.c_str(), computer.size() + 1);
  return 1;
}

int FakeSystemInfo::GetUserNameA(char* buffer, std::uint32_t* size) {
  userSizeSeen = *size;
  if (!user) return 0;
  const std::string ansi = platform::Utf8ToAnsi(*user);
  const auto needed = static_cast<std::uint32_t>(ansi.size() + 1);
  // On too small a buffer, *size reports the bytes needed, NUL included; for "alice" that is 6.
  if (needed > *size) {
    *size = needed;
    return 0;
  }
  std::memcpy(buffer, ansi.c_str(), needed);
  *size = needed;
  return 1;
}

std::uint32_t FakeEcho::inet_addr(const char* cp) { return platform::ParseInetAddress(cp); }

std::uint32_t FakeEcho::IcmpSendEcho(platform::HANDLE, std::uint32_t address, const void* data,
                                     std::uint16_t size, const platform::IP_OPTION_INFORMATION*,
                                     void* reply, std::uint32_t replySize, std::uint32_t timeout) {
  sent.push_back({address, std::string(static_cast<const char*>(data), size)});
  timeouts.push_back(timeout);
  replySizes.push_back(replySize);
  platform::EchoReplyRecord record = platform::StatusOnlyRecord(status);
  // Address and round trip are filled only on success; other statuses give a status-only record.
  if (status == 0) {
    record.Address = address;
    record.RoundTripTime = roundTrip;
  }
  auto* out = static_cast<std::uint8_t*>(reply);
  if (status == 0 && echoData) {
    record.DataSize = size;
    record.Reserved = reserved;
    record.DataPointer = 0x00123456u + 28;
    // The payload goes after the first 28 bytes of the reply, cut to the room left.
    std::copy_n(static_cast<const std::uint8_t*>(data), std::min<std::size_t>(size, replySize - 28),
                out + 28);
  }
  platform::WriteEchoReplyRecord(reply, replySize, record);
  // 1 reply on success, 0 on any other status.
  return status == 0 ? 1 : 0;
}

}  // namespace tvl::test
