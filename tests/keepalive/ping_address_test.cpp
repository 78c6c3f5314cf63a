// PingAddress over the system's own echo facility. Requests go to 127.0.0.1 only, or, for the
// tests named *EchoNetns*, to addresses inside a network namespace of the test's own
// (tests/platform/linux/echo_netns.sh); outside one those tests are skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "keepalive/probe.h"
#include "support/isolated_network.h"
#include "support/result_assertions.h"

namespace tvl::keepalive {
namespace {

std::string DataOf(const EchoReply& reply) {
  return std::string(reply.Data.data(), std::char_traits<char>::length(reply.Data.data()));
}

TEST(PingAddressTest, LoopbackEchoesThePayload) {
  auto echo = platform::MakeSystemEchoFacility();
  ASSERT_TRUE(test::Succeeded(StartSockets(*echo)));
  EchoReply reply;
  const std::int32_t status = PingAddress(*echo, "127.0.0.1", "Text1", reply);
  if (status == platform::IP_GENERAL_FAILURE) GTEST_SKIP() << "no ICMP socket may be opened here";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(reply.Status, 0);
  EXPECT_EQ(reply.Address, 0x0100007Fu);  // 127.0.0.1, first octet in the lowest byte
  EXPECT_EQ(reply.DataSize, 5u);
  EXPECT_EQ(DataOf(reply), "Text1");
  EXPECT_NE(reply.DataPointer, 0u);
  EXPECT_EQ(echo->WSACleanup(), 0);
}

TEST(PingAddressTest, APayloadTooLargeForTheReplyBufferIsRefused) {
  auto echo = platform::MakeSystemEchoFacility();
  ASSERT_TRUE(test::Succeeded(StartSockets(*echo)));
  EchoReply reply;
  // The 278-byte buffer holds the 28-byte record, 242 bytes of payload and 8 more bytes.
  const std::int32_t fits = PingAddress(*echo, "127.0.0.1", std::string(242, 'x'), reply);
  if (fits == platform::IP_GENERAL_FAILURE) GTEST_SKIP() << "no ICMP socket may be opened here";
  EXPECT_EQ(fits, 0);
  EchoReply refused;
  EXPECT_EQ(PingAddress(*echo, "127.0.0.1", std::string(243, 'x'), refused),
            platform::IP_BUF_TOO_SMALL);
  EXPECT_EQ(echo->WSACleanup(), 0);
}

TEST(PingAddressEchoNetns, NoAnswerWithinHalfASecondTimesOut) {
  if (std::getenv("TVL_ECHO_NETNS") == nullptr) {
    GTEST_SKIP() << "runs only inside the test's own network namespace";
  }
  // Never sends where the request could leave the machine, whatever the environment says.
  ASSERT_TRUE(test::NetworkIsIsolated()) << "TVL_ECHO_NETNS is set, but this network has a way out";
  auto echo = platform::MakeSystemEchoFacility();
  ASSERT_TRUE(test::Succeeded(StartSockets(*echo)));
  EchoReply reply;
  // 10.99.0.0/16 goes into a tun device that nobody reads.
  EXPECT_EQ(PingAddress(*echo, "10.99.0.1", "Text1", reply), platform::IP_REQ_TIMED_OUT);
  EXPECT_EQ(EchoStatusText(reply.Status), "11010   [ ip req timed out ]");
  EXPECT_EQ(echo->WSACleanup(), 0);
}

}  // namespace
}  // namespace tvl::keepalive
