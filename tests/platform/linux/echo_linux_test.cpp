// The Linux echo facility: Windows Sockets start-up, inet_addr, and real echo requests to
// 127.0.0.1 over whichever ICMP socket this host permits.
#include "platform/linux/echo_linux.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <set>
#include <string>

#include "echo_packets.h"
#include "platform/echo.h"
#include "support/guarded_buffer.h"

namespace tvl::platform {
namespace {

using namespace tvl::test;

// Big enough for the 28-byte record, a 5-byte payload and the 8 extra bytes the reply needs, so
// only the size cases below run short.
constexpr std::uint32_t kBufferSize = 278;  // what the probe run hands in
// Milliseconds, as IcmpSendEcho takes them; the loopback round trip is checked to come in under
// it.
constexpr std::uint32_t kTimeout = 2000;

// The dotted forms themselves are the parser's (inet_address_test.cpp); the facility answers
// with it.
TEST(InetAddr, TheFacilityParsesWithTheProgramsOwnParser) {
  auto facility = MakeSystemEchoFacility();
  EXPECT_EQ(facility->inet_addr("30.44.15.20"), Addr("30.44.15.20"));
  // With three parts, the last one fills the low 16 bits, so 3 lands in the fourth byte and
  // "1.2.3" reads as 1.2.0.3.
  EXPECT_EQ(facility->inet_addr("1.2.3"), Addr("1.2.0.3"));
  // The broadcast address equals INADDR_NONE, so a caller cannot tell it from a parse failure.
  EXPECT_EQ(facility->inet_addr("255.255.255.255"), INADDR_NONE);
  EXPECT_EQ(facility->inet_addr("1.2.3.4 "), INADDR_NONE);
  EXPECT_EQ(facility->inet_addr(nullptr), INADDR_NONE);
}

TEST(WindowsSockets, CleanupPairsWithStartup) {
  auto facility = MakeSystemEchoFacility();
  EXPECT_NE(facility->WSACleanup(), 0);  // nothing started yet

  WSADATA data;
  // 257 is 0x0101 and asks for version 1.1; the reply must report that version and a non-empty
  // description.
  ASSERT_EQ(facility->WSAStartup(257, &data), 0);
  EXPECT_EQ(data.wVersion, 257);
  EXPECT_GE(data.wHighVersion, 257);
  EXPECT_NE(data.szDescription[0], '\0');
  // A second start succeeds and is counted, so two cleanups below succeed and only the third
  // fails.
  ASSERT_EQ(facility->WSAStartup(257, &data), 0);

  EXPECT_EQ(facility->WSACleanup(), 0);
  EXPECT_EQ(facility->WSACleanup(), 0);
  EXPECT_NE(facility->WSACleanup(), 0);

  EXPECT_NE(facility->WSAStartup(0, &data), 0);  // version 0.0 does not exist
  EXPECT_NE(facility->WSAStartup(257, nullptr), 0);
  EXPECT_NE(facility->WSACleanup(), 0);  // neither failure counted as a start
}

// Each test gets its own facility and one handle; the test is skipped rather than failed when no
// ICMP socket can be opened.
class LoopbackEcho : public testing::Test {
 protected:
  void SetUp() override {
    handle_ = facility_->IcmpCreateFile();
    if (handle_ == 0) GTEST_SKIP() << "this host permits no ICMP socket to this user";
  }
  void TearDown() override {
    if (handle_ != 0) {
      EXPECT_TRUE(facility_->IcmpCloseHandle(handle_));
    }
  }

  // The payload length is narrowed to 16 bits as the call takes it; a null options pointer leaves
  // the defaults in place.
  std::uint32_t Send(const std::string& payload, std::uint8_t* buffer, std::uint32_t size,
                     const IP_OPTION_INFORMATION* options = nullptr) {
    return facility_->IcmpSendEcho(handle_, Addr("127.0.0.1"), payload.data(),
                                   static_cast<std::uint16_t>(payload.size()), options, buffer,
                                   size, kTimeout);
  }

  std::unique_ptr<EchoFacility> facility_ = MakeSystemEchoFacility();
  HANDLE handle_ = 0;
};

TEST_F(LoopbackEcho, FillsTheRecordAndEchoesThePayload) {
  std::array<std::uint8_t, kBufferSize> buffer{};
  ASSERT_EQ(Send("Text1", buffer.data(), kBufferSize), 1u);
  const auto record = ReadRecord(buffer.data());
  EXPECT_EQ(record.Status, IP_SUCCESS);
  EXPECT_EQ(record.Address, Addr("127.0.0.1"));
  EXPECT_LT(record.RoundTripTime, kTimeout);
  EXPECT_EQ(record.DataSize, 5);
  EXPECT_EQ(record.Reserved, 0);
  // DataPointer holds the low 32 bits of the address just past the record, where the echoed bytes
  // start.
  EXPECT_EQ(record.DataPointer, DataPointerOf(buffer.data()));
  EXPECT_GT(record.Options.Ttl, 0);
  EXPECT_EQ(record.Options.OptionsData, 0u);
  // The buffer was zeroed, so the zero after the 5 echoed bytes ends the string.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data() + 28)), "Text1");

  // A second request on the same handle gets its own reply, and an empty payload echoes empty.
  buffer.fill(0);
  ASSERT_EQ(Send("", buffer.data(), kBufferSize), 1u);
  EXPECT_EQ(ReadRecord(buffer.data()).Status, IP_SUCCESS);
  EXPECT_EQ(ReadRecord(buffer.data()).DataSize, 0);
}

TEST_F(LoopbackEcho, AppliesRequestOptions) {
  std::array<std::uint8_t, kBufferSize> buffer{};
  IP_OPTION_INFORMATION options;
  options.Ttl = 9;
  options.Tos = 0x28;
  options.Flags = 0x02;  // don't fragment
  ASSERT_EQ(Send("Text1", buffer.data(), kBufferSize, &options), 1u);
  EXPECT_EQ(ReadRecord(buffer.data()).Status, IP_SUCCESS);
  EXPECT_EQ(ReadRecord(buffer.data()).Options.Tos, 0x28);  // the reply carries the request's TOS
  buffer.fill(0);
  ASSERT_EQ(Send("Text1", buffer.data(), kBufferSize), 1u);
  // Options apply to one request only: a later request without them carries TOS 0 again.
  EXPECT_EQ(ReadRecord(buffer.data()).Options.Tos, 0);  // no options: back to the defaults
}

struct SizeCase {
  std::uint32_t replySize;
  std::int32_t status;  // expected in the record; unchecked below 28 bytes
  std::uint32_t replies;
};

// Room for the record, the payload and 8 more bytes is needed; nothing past ReplySize changes.
TEST_F(LoopbackEcho, KeepsWithinTheReplySize) {
  // Traced: 41 bytes fits the record, the payload and 8 more, and gets one reply; 40 is one short
  // and reports IP_BUF_TOO_SMALL; 28 holds only the record; at 27 and 0 not even the record fits,
  // so its status is not read.
  const SizeCase cases[] = {
      {28 + 5 + 8, IP_SUCCESS, 1},
      {28 + 5 + 7, IP_BUF_TOO_SMALL, 0},
      {28, IP_BUF_TOO_SMALL, 0},
      {27, 0, 0},
      {0, 0, 0},
  };
  for (const auto& c : cases) {
    GuardedBuffer buffer;
    EXPECT_EQ(Send("Text1", buffer.data(), c.replySize), c.replies) << c.replySize;
    if (c.replySize >= 28) {
      EXPECT_EQ(ReadRecord(buffer.data()).Status, c.status) << c.replySize;
    }
    // Bytes past the given size must keep the guard's fill, whatever the outcome.
    EXPECT_TRUE(buffer.UntouchedFrom(c.replySize)) << c.replySize;
  }
  // With no reply buffer, nothing is counted as a reply.
  EXPECT_EQ(Send("Text1", nullptr, kBufferSize), 0u);

  std::array<std::uint8_t, kBufferSize> buffer{};  // a payload size without its bytes
  // A null payload pointer with a non-zero size is refused with IP_BAD_REQ in the record.
  EXPECT_EQ(facility_->IcmpSendEcho(handle_, Addr("127.0.0.1"), nullptr, 5, nullptr, buffer.data(),
                                    kBufferSize, kTimeout),
            0u);
  EXPECT_EQ(ReadRecord(buffer.data()).Status, IP_BAD_REQ);
}

TEST(EchoHandles, UnknownHandlesFailWithoutCrashing) {
  auto facility = MakeSystemEchoFacility();
  const HANDLE opened = facility->IcmpCreateFile();
  if (opened != 0) {
    ASSERT_TRUE(facility->IcmpCloseHandle(opened));
  }

  // Null, an arbitrary value, all ones, and a handle already closed; if no socket could be opened,
  // `opened` is 0 and repeats the first case.
  for (const HANDLE handle : {HANDLE{0}, HANDLE{12345}, ~HANDLE{0}, opened}) {
    std::array<std::uint8_t, kBufferSize> buffer{};
    EXPECT_EQ(facility->IcmpSendEcho(handle, Addr("127.0.0.1"), "Text1", 5, nullptr, buffer.data(),
                                     kBufferSize, 100),
              0u);
    EXPECT_EQ(ReadRecord(buffer.data()).Status, IP_GENERAL_FAILURE);
    EXPECT_FALSE(facility->IcmpCloseHandle(handle));
  }
}

// Lists this process's open descriptors by name, minus the one opendir itself holds, so that two
// listings compare equal.
std::set<std::string> OpenDescriptors() {
  std::set<std::string> names;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* entry = readdir(dir)) names.insert(entry->d_name);
  names.erase(std::to_string(dirfd(dir)));  // the listing's own descriptor
  names.erase(".");
  names.erase("..");
  closedir(dir);
  return names;
}

// Whether the descriptor is closed when the process executes another program.
bool ClosedOnExec(const std::string& fd) {
  // fdinfo prints the descriptor's flags in octal; the bit tested is the close-on-exec flag.
  std::ifstream info("/proc/self/fdinfo/" + fd);
  for (std::string key; info >> key;) {
    if (key == "flags:") {
      std::string octal;
      info >> octal;
      return (std::stoul(octal, nullptr, 8) & 02000000) != 0;
    }
  }
  // A descriptor with no flags line counts as not closed on exec.
  return false;
}

TEST(EchoHandles, SocketsAreClosedOnExecAndNeverLeak) {
  auto facility = MakeLinuxEchoFacility();
  const auto before = OpenDescriptors();
  const HANDLE handle = facility->IcmpCreateFile();
  if (handle == 0) GTEST_SKIP() << "this host permits no ICMP socket to this user";
  const auto during = OpenDescriptors();
  // Creating one handle must open exactly one descriptor.
  ASSERT_EQ(during.size(), before.size() + 1);
  for (const auto& fd : during) {
    if (!before.contains(fd)) {
      EXPECT_TRUE(ClosedOnExec(fd));
    }
  }
  ASSERT_TRUE(facility->IcmpCloseHandle(handle));

  std::set<HANDLE> seen;
  // Even-numbered handles are closed at once and the 50 odd-numbered ones stay open; handle values
  // must never repeat, even after their sockets are closed.
  for (int i = 0; i < 100; ++i) {
    const HANDLE next = facility->IcmpCreateFile();
    ASSERT_NE(next, 0u);
    EXPECT_TRUE(seen.insert(next).second) << "a handle value came back";
    if (i % 2 == 0) {
      EXPECT_TRUE(facility->IcmpCloseHandle(next));
    }
  }
  EXPECT_FALSE(facility->IcmpCloseHandle(handle));  // long closed
  // Destroying the facility must close the 50 handles still open, which the comparison with the
  // first listing checks.
  facility.reset();                                 // closes what is still open
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace tvl::platform
