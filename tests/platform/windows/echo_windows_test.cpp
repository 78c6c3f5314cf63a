// The Windows echo facility over the system's own functions: requests go to 127.0.0.1 only (the
// test programs run under Wine inside a network namespace of their own).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/echo.h"
#include "support/guarded_buffer.h"

namespace tvl::platform {
namespace {

using test::GuardedBuffer;

constexpr std::uint32_t kLoopback = 0x0100007Fu;  // 127.0.0.1, first octet in the lowest byte
// Milliseconds given to IcmpSendEcho, and also the bound the measured round trip must stay below.
constexpr std::uint32_t kTimeout = 2000;

// memcpy reads the 4 bytes in host order with no alignment requirement on p.
std::uint32_t Get32(const std::uint8_t* p) {
  std::uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

TEST(WindowsEcho, InetAddrOfTheSystem) {
  auto facility = MakeSystemEchoFacility();
  EXPECT_EQ(facility->inet_addr("127.0.0.1"), kLoopback);
  // The octets 30, 44, 15 and 20 become the bytes 1E 2C 0F 14, read as 0x140F2C1E.
  EXPECT_EQ(facility->inet_addr("30.44.15.20"), 0x140F2C1Eu);
  EXPECT_EQ(facility->inet_addr("abc"), kInaddrNone);
  // The broadcast address encodes to the same value as kInaddrNone, so it cannot be told apart
  // from a failure.
  EXPECT_EQ(facility->inet_addr("255.255.255.255"), kInaddrNone);
  EXPECT_EQ(facility->inet_addr(nullptr), kInaddrNone);
}

TEST(WindowsEcho, StartsAndCleansUpWindowsSockets11) {
  auto facility = MakeSystemEchoFacility();
  WSADATA data;
  // 257 is 0x0101: 1 in the low byte and 1 in the high byte, which is version 1.1.
  ASSERT_EQ(facility->WSAStartup(257, &data), 0);
  EXPECT_EQ(data.wVersion, 257);
  EXPECT_NE(data.szDescription[0], '\0');
  EXPECT_EQ(facility->WSACleanup(), 0);
  // After cleanup, a start with no WSADATA to fill must fail.
  EXPECT_NE(facility->WSAStartup(257, nullptr), 0);
}

class WindowsLoopbackEcho : public testing::Test {
 protected:
  // If the assertion fails, handle_ stays 0 and TearDown closes nothing.
  void SetUp() override {
    handle_ = facility_->IcmpCreateFile();
    ASSERT_NE(handle_, 0u);
  }
  void TearDown() override {
    if (handle_ != 0) {
      EXPECT_TRUE(facility_->IcmpCloseHandle(handle_));
    }
  }
  std::uint32_t Send(const std::string& payload, std::uint8_t* buffer, std::uint32_t size) {
    return facility_->IcmpSendEcho(handle_, kLoopback, payload.data(),
                                   static_cast<std::uint16_t>(payload.size()), nullptr, buffer,
                                   size, kTimeout);
  }

  std::unique_ptr<EchoFacility> facility_ = MakeSystemEchoFacility();
  HANDLE handle_ = 0;
};

TEST_F(WindowsLoopbackEcho, GivesThe28ByteRecordWithThePayloadBehindIt) {
  GuardedBuffer buffer;
  // The 28-byte record plus the 5 payload bytes plus 8 more, 41 in all, is accepted; one byte less
  // (40) is refused below.
  const std::uint32_t size = 28 + 5 + 8;
  ASSERT_EQ(Send("Text1", buffer.data(), size), 1u);
  const std::uint8_t* p = buffer.data();
  EXPECT_EQ(Get32(p), kLoopback);
  EXPECT_EQ(Get32(p + 4), 0u);  // IP_SUCCESS
  EXPECT_LT(Get32(p + 8), kTimeout);
  EXPECT_EQ(Get32(p + 12), 5u);  // the size, and a reserved half of 0
  // The data pointer at offset 16 holds the address of the payload copy at p + 28, cut to 32 bits.
  EXPECT_EQ(Get32(p + 16), static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p + 28)));
  EXPECT_EQ(Get32(p + 24), 0u);  // no options data
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 28), 5), "Text1");
  EXPECT_TRUE(buffer.UntouchedFrom(size));
}

TEST_F(WindowsLoopbackEcho, APayloadTooBigForTheBufferIsRefusedWithoutSending) {
  GuardedBuffer buffer;
  const std::uint32_t size = 28 + 5 + 7;
  EXPECT_EQ(Send("Text1", buffer.data(), size), 0u);
  // Even on refusal, the status field at offset 4 is written.
  EXPECT_EQ(static_cast<std::int32_t>(Get32(buffer.data() + 4)), IP_BUF_TOO_SMALL);
  EXPECT_TRUE(buffer.UntouchedFrom(size));
}

TEST(WindowsEcho, UnknownHandlesFailWithoutReachingTheSystem) {
  auto facility = MakeSystemEchoFacility();
  const HANDLE opened = facility->IcmpCreateFile();
  ASSERT_NE(opened, 0u);
  ASSERT_TRUE(facility->IcmpCloseHandle(opened));
  // A zero handle, a never-issued value and an already closed handle are all unknown. Each must
  // fail both the send and the close.
  for (const HANDLE handle : {HANDLE{0}, HANDLE{12345}, opened}) {
    // The buffer is zeroed, so the status checked at offset 4 can only match if the call wrote it.
    std::array<std::uint8_t, 278> buffer{};
    EXPECT_EQ(facility->IcmpSendEcho(handle, kLoopback, "Text1", 5, nullptr, buffer.data(),
                                     buffer.size(), 100),
              0u);
    EXPECT_EQ(static_cast<std::int32_t>(Get32(buffer.data() + 4)), IP_GENERAL_FAILURE);
    EXPECT_FALSE(facility->IcmpCloseHandle(handle));
  }
}

}  // namespace
}  // namespace tvl::platform
