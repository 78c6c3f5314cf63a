// The echo facility inside a network namespace of its own, set up by echo_netns.sh: lo answers
// every address, 10.99.0.0/16 leads into the tun device d0 (where these tests may play the
// remote side), 10.98.0.0/16 is unreachable and 10.97.0.0/16 has no route. Skipped anywhere
// else, since they send to addresses that must never leave this machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "echo_packets.h"
#include "platform/echo.h"
#include "platform/linux/echo_linux.h"
#include "support/isolated_network.h"

namespace tvl::platform {
namespace {

using namespace tvl::test;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kBufferSize = 278;
const std::uint32_t kRemote = Addr("10.99.0.1");  // behind d0
const std::uint32_t kRouter = Addr("10.99.255.254");

bool InOwnNamespace() {
  const char* marker = std::getenv("TVL_ECHO_NETNS");
  return marker != nullptr && std::string(marker) == "1";
}

void SetPingGroupRange(const char* range) {
  std::ofstream("/proc/sys/net/ipv4/ping_group_range") << range;
}

IcmpSocketChoice Only(IcmpSocketKind kind) {
  IcmpSocketChoice choice;
  choice.datagram = kind == IcmpSocketKind::kDatagram;
  choice.raw = kind == IcmpSocketKind::kRaw;
  return choice;
}

// The echo request a tun peer read.
struct Request {
  Bytes packet;
  std::uint32_t source = 0;
  std::uint32_t destination = 0;
  std::uint16_t identifier = 0;  // network byte order
  std::uint16_t sequence = 0;    // network byte order
  Bytes payload;
};

using Responder = std::function<std::vector<Bytes>(const Request&)>;

// Plays the hosts behind d0: answers the first echo request it reads with the packets that the
// responder makes of it, then, if asked to, floods the link with packets about nothing of ours.
class TunPeer {
 public:
  TunPeer(Responder responder, bool flood) : responder_(std::move(responder)), flood_(flood) {
    fd_ = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    ifreq request{};
    std::strcpy(request.ifr_name, "d0");
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    attached_ = fd_ >= 0 && ioctl(fd_, TUNSETIFF, &request) == 0 && AwaitLinkRunning();
    if (attached_) thread_ = std::thread([this] { Run(); });
  }
  ~TunPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool attached() const { return attached_; }
  bool answered() const { return answered_; }
  int floodPackets() const { return floodPackets_; }

 private:
  void Run() {
    bool answered = false;
    std::array<std::uint8_t, 2048> buffer;
    while (!stop_) {
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, flood_ && answered ? 1 : 20) > 0) {
        const ssize_t n = read(fd_, buffer.data(), buffer.size());
        Request request;
        if (!answered && n > 0 && Parse({buffer.data(), buffer.data() + n}, request)) {
          for (const Bytes& packet : responder_(request)) Write(packet);
          stranger_ = Ipv4(Ipv4Header(request.destination, request.source),
                           Echo(0, request.identifier, Net16(0xBAD), ToBytes("flood")));
          answered = true;
          answered_ = true;
        }
      } else if (flood_ && answered) {
        Write(stranger_);
        ++floodPackets_;
      }
    }
  }

  // Attaching turns the carrier on, but the kernel starts passing packets to d0 a moment later
  // (when it marks the link running); anything sent before that is dropped.
  static bool AwaitLinkRunning() {
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq flags{};
    std::strcpy(flags.ifr_name, "d0");
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    bool running = false;
    while (!running && Clock::now() < deadline) {
      running = ioctl(probe, SIOCGIFFLAGS, &flags) == 0 && (flags.ifr_flags & IFF_RUNNING) != 0;
      if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(probe);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the queue starts just after
    return running;
  }

  static bool Parse(const Bytes& packet, Request& request) {
    if (packet.size() < 28 || packet[0] != 0x45 || packet[9] != 1) return false;
    if (packet[20] != 8) return false;  // echo request
    request.packet = packet;
    std::memcpy(&request.source, &packet[12], 4);
    std::memcpy(&request.destination, &packet[16], 4);
    std::memcpy(&request.identifier, &packet[24], 2);
    std::memcpy(&request.sequence, &packet[26], 2);
    request.payload.assign(packet.begin() + 28, packet.end());
    return true;
  }

  void Write(const Bytes& packet) {
    if (write(fd_, packet.data(), packet.size()) < 0) ADD_FAILURE() << "cannot write to d0";
  }

  Responder responder_;
  bool flood_;
  int fd_ = -1;
  bool attached_ = false;
  std::atomic<bool> stop_ = false;
  std::atomic<bool> answered_ = false;
  std::atomic<int> floodPackets_ = 0;
  Bytes stranger_;
  std::thread thread_;
};

class EchoNetns : public testing::TestWithParam<IcmpSocketKind> {
 protected:
  void SetUp() override {
    if (!InOwnNamespace()) GTEST_SKIP() << "needs the network namespace of echo_netns.sh";
    ASSERT_TRUE(NetworkIsIsolated()) << "TVL_ECHO_NETNS is set, but this network has a way out";
    // Never sends where the request could leave the machine, whatever the environment says.
    ASSERT_TRUE(NetworkIsIsolated()) << "TVL_ECHO_NETNS is set, but this network has a way out";
    // Datagram sockets only for groups in this range; "1 0" admits none.
    SetPingGroupRange(GetParam() == IcmpSocketKind::kDatagram ? "0 2147483647" : "1 0");
    facility_ = MakeLinuxEchoFacility(Only(GetParam()));
    handle_ = facility_->IcmpCreateFile();
    ASSERT_NE(handle_, 0u);
    ASSERT_EQ(facility_->SocketKind(handle_), GetParam());
  }
  void TearDown() override {
    if (handle_ != 0) {
      EXPECT_TRUE(facility_->IcmpCloseHandle(handle_));
    }
  }

  std::uint32_t Send(std::uint32_t address, std::uint32_t timeout) {
    buffer_.fill(0);
    return facility_->IcmpSendEcho(handle_, address, "Text1", 5, nullptr, buffer_.data(),
                                   kBufferSize, timeout);
  }
  EchoReplyRecord Record() const { return ReadRecord(buffer_.data()); }
  // 15 probes to an address lo answers, 200 ms apart, each on a handle of its own as the program
  // makes them (over the socket kept between handles); how many got their reply.
  int AnsweredOf15Probes() {
    int answered = 0;
    for (int probe = 0; probe < 15; ++probe) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the pace of the probes
      handle_ = facility_->IcmpCreateFile();
      if (handle_ == 0) continue;
      if (Send(Addr("30.44.15.20"), 500) == 1u && Record().Status == IP_SUCCESS) ++answered;
      EXPECT_TRUE(facility_->IcmpCloseHandle(handle_));
      handle_ = 0;
    }
    return answered;
  }
  std::string Data() const { return reinterpret_cast<const char*>(buffer_.data() + 28); }

  std::unique_ptr<LinuxEchoFacility> facility_;
  HANDLE handle_ = 0;
  std::array<std::uint8_t, kBufferSize> buffer_{};
};

TEST_P(EchoNetns, AnyAddressAnswersThroughLoopback) {
  for (const char* target : {"127.0.0.1", "30.44.15.20", "89.95.189.185"}) {
    ASSERT_EQ(Send(Addr(target), 2000), 1u) << target;
    EXPECT_EQ(Record().Status, IP_SUCCESS) << target;
    EXPECT_EQ(Record().Address, Addr(target));
    EXPECT_EQ(Record().DataSize, 5);
    EXPECT_EQ(Record().DataPointer, DataPointerOf(buffer_.data()));
    EXPECT_EQ(Data(), "Text1");
  }
}

TEST_P(EchoNetns, RequestOptionsShowInTheReply) {
  IP_OPTION_INFORMATION options;
  options.Ttl = 9;
  options.Tos = 0x28;
  buffer_.fill(0);
  ASSERT_EQ(facility_->IcmpSendEcho(handle_, Addr("30.44.15.20"), "Text1", 5, &options,
                                    buffer_.data(), kBufferSize, 2000),
            1u);
  EXPECT_EQ(Record().Status, IP_SUCCESS);
  EXPECT_EQ(Record().Options.Tos, 0x28);  // the reply carries the request's type of service
  EXPECT_GT(Record().Options.Ttl, 0);
}

// d0 has no reader: the request goes nowhere and the wait ends at the timeout.
TEST_P(EchoNetns, NoAnswerTimesOut) {
  const auto start = Clock::now();
  EXPECT_EQ(Send(kRemote, 500), 0u);
  const auto waited = Clock::now() - start;
  EXPECT_EQ(Record().Status, IP_REQ_TIMED_OUT);
  EXPECT_EQ(Record().DataSize, 0);
  EXPECT_GE(waited, std::chrono::milliseconds(500));
  EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST_P(EchoNetns, KernelRefusalsMapToStatus) {
  EXPECT_EQ(Send(Addr("10.98.0.1"), 500), 0u);  // an unreachable route
  EXPECT_EQ(Record().Status, IP_DEST_HOST_UNREACHABLE);
  EXPECT_EQ(Send(Addr("10.97.0.1"), 500), 0u);  // no route at all
  EXPECT_EQ(Record().Status, IP_DEST_NET_UNREACHABLE);
}

// A flood of packets that answer nothing of ours neither ends the wait early nor keeps it
// going past the timeout.
TEST_P(EchoNetns, UnrelatedTrafficDoesNotStretchTheTimeout) {
  TunPeer peer([](const Request&) { return std::vector<Bytes>{}; }, /*flood=*/true);
  ASSERT_TRUE(peer.attached());
  const auto start = Clock::now();
  EXPECT_EQ(Send(kRemote, 500), 0u);
  const auto waited = Clock::now() - start;
  EXPECT_EQ(Record().Status, IP_REQ_TIMED_OUT);
  EXPECT_GE(waited, std::chrono::milliseconds(500));
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_GT(peer.floodPackets(), 50);
}

Bytes ReplyTo(const Request& r, std::uint16_t identifier, std::uint16_t sequence,
              std::uint32_t from, const char* payload) {
  return Ipv4(Ipv4Header(from, r.source).Ttl(57), Echo(0, identifier, sequence, ToBytes(payload)));
}

Bytes ErrorFromRouter(const Request& r, std::uint8_t type, std::uint8_t code) {
  return Ipv4(Ipv4Header(kRouter, r.source), IcmpError(type, code, r.packet));
}

struct PeerCase {
  const char* name;
  Responder respond;
  std::int32_t status;
  std::uint32_t address;
  bool reachesDatagramSockets = true;
};

std::vector<Bytes> Reply(const Request& r) {
  return {ReplyTo(r, r.identifier, r.sequence, r.destination, "Text1")};
}

std::vector<Bytes> StrangersThenReply(const Request& r) {
  Bytes otherRequest = r.packet;
  otherRequest[27] ^= 0x01;  // another sequence number
  return {ReplyTo(r, r.identifier ^ 0x0100, r.sequence, r.destination, "wrong"),
          ReplyTo(r, r.identifier, r.sequence ^ 0x0100, r.destination, "wrong"),
          ReplyTo(r, r.identifier, r.sequence, Addr("10.99.0.2"), "wrong"),
          Ipv4(Ipv4Header(kRouter, r.source), IcmpError(3, 1, otherRequest)),
          ReplyTo(r, r.identifier, r.sequence, r.destination, "Text1")};
}

// Only as much as the request carried comes back, so the caller's zeros still end the data.
std::vector<Bytes> LongerEcho(const Request& r) {
  return {ReplyTo(r, r.identifier, r.sequence, r.destination, "Text1 and then some more")};
}

Responder ErrorOf(std::uint8_t type, std::uint8_t code) {
  return [=](const Request& r) { return std::vector<Bytes>{ErrorFromRouter(r, type, code)}; };
}

// A router that quotes the request with options added to its IP header (a longer header before
// our ICMP header).
std::vector<Bytes> ErrorQuotingOptions(const Request& r) {
  const Bytes icmp(r.packet.begin() + 20, r.packet.end());
  const Bytes quoted = Ipv4(Ipv4Header(r.source, r.destination).Options({1, 1, 1, 0}), icmp);
  return {Ipv4(Ipv4Header(kRouter, r.source), IcmpError(3, 1, quoted))};
}

const PeerCase kPeerCases[] = {
    {"Reply", Reply, IP_SUCCESS, kRemote},
    {"StrangersThenReply", StrangersThenReply, IP_SUCCESS, kRemote},
    {"LongerEcho", LongerEcho, IP_SUCCESS, kRemote},
    {"NetUnreachable", ErrorOf(3, 0), IP_DEST_NET_UNREACHABLE, kRouter},
    {"HostUnreachable", ErrorOf(3, 1), IP_DEST_HOST_UNREACHABLE, kRouter},
    {"ProtocolUnreachable", ErrorOf(3, 2), IP_DEST_PROT_UNREACHABLE, kRouter},
    {"PortUnreachable", ErrorOf(3, 3), IP_DEST_PORT_UNREACHABLE, kRouter},
    {"FragmentationNeeded", ErrorOf(3, 4), IP_PACKET_TOO_BIG, kRouter},
    {"TtlExpiredInTransit", ErrorOf(11, 0), IP_TTL_EXPIRED_TRANSIT, kRouter},
    {"HostUnreachableQuotingOptions", ErrorQuotingOptions, IP_DEST_HOST_UNREACHABLE, kRouter},
    // The kernel drops this one before it reaches datagram sockets: they see nothing come back.
    {"TtlExpiredInReassembly", ErrorOf(11, 1), IP_TTL_EXPIRED_REASSEM, kRouter, false},
};

// The remote side answers through d0; only what answers our request counts.
TEST_P(EchoNetns, AnswersFromBeyondTheLink) {
  for (const PeerCase& c : kPeerCases) {
    SCOPED_TRACE(c.name);
    TunPeer peer(c.respond, /*flood=*/false);
    ASSERT_TRUE(peer.attached());
    if (GetParam() == IcmpSocketKind::kDatagram && !c.reachesDatagramSockets) {
      EXPECT_EQ(Send(kRemote, 500), 0u);
      EXPECT_EQ(Record().Status, IP_REQ_TIMED_OUT);
      continue;
    }
    EXPECT_EQ(Send(kRemote, 2000), 1u);
    EXPECT_EQ(Record().Status, c.status);
    EXPECT_EQ(Record().Address, c.address);
    if (c.status == IP_SUCCESS) {
      EXPECT_EQ(Record().Options.Ttl, 57);
      EXPECT_EQ(Record().DataSize, 5);
      EXPECT_EQ(Data(), "Text1");
    } else {
      EXPECT_EQ(Record().DataSize, 0);
    }
  }
}

struct LateCase {
  const char* name;
  Responder respond;
  bool nextHandle;  // the next request on a new handle (as every probe run), or the same one
};

// An answer that comes after its request's wait has ended (a router's "host unreachable" after
// its address resolution gave up, say) waits on the socket, which outlives the handle. The next
// request, on the same handle or on the next one, gets its own answer and its own status.
TEST_P(EchoNetns, LateAnswersDoNotCountForTheNextRequest) {
  const LateCase cases[] = {
      {"LateReply, next handle", Reply, true},
      {"LateReply, same handle", Reply, false},
      {"LateHostUnreachable, next handle", ErrorOf(3, 1), true},
      {"LateHostUnreachable, same handle", ErrorOf(3, 1), false},
  };
  for (const LateCase& c : cases) {
    SCOPED_TRACE(c.name);
    TunPeer peer(c.respond, /*flood=*/false);
    ASSERT_TRUE(peer.attached());
    EXPECT_EQ(Send(kRemote, 0), 0u);  // no time to wait: the answer comes later
    EXPECT_EQ(Record().Status, IP_REQ_TIMED_OUT);
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (!peer.answered() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(peer.answered());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the kernel delivers it
    if (c.nextHandle) {
      ASSERT_TRUE(facility_->IcmpCloseHandle(handle_));
      handle_ = facility_->IcmpCreateFile();
      ASSERT_NE(handle_, 0u);
    }
    ASSERT_EQ(Send(Addr("127.0.0.1"), 2000), 1u);
    EXPECT_EQ(Record().Status, IP_SUCCESS);
    EXPECT_EQ(Record().Address, Addr("127.0.0.1"));
    EXPECT_EQ(Data(), "Text1");
  }
}

// Plays routers behind d0 that keep sending this host ICMP errors: `burst` errors every
// millisecond, about 1,000 × burst a second, until it is destroyed. The errors are about other
// programs' echo requests (other identifiers) and about a UDP datagram; or, with `aboutOurs`,
// about the first echo request it reads from d0, with its identifier but sequence numbers far from
// the one it carried (no request in flight), starting once it has read one.
class ErrorFlood {
 public:
  explicit ErrorFlood(int burst, bool aboutOurs = false) : burst_(burst), aboutOurs_(aboutOurs) {
    fd_ = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    ifreq request{};
    std::strcpy(request.ifr_name, "d0");
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    attached_ = fd_ >= 0 && ioctl(fd_, TUNSETIFF, &request) == 0;
    if (attached_) thread_ = std::thread([this] { Run(); });
  }
  ~ErrorFlood() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool attached() const { return attached_; }
  long sent() const { return sent_; }
  bool sawRequest() const { return sawRequest_; }

 private:
  void Run() {
    const std::uint32_t local = Addr("10.99.255.1");  // d0's own address
    std::vector<Bytes> errors = aboutOurs_ ? AboutOurs(local) : AboutOthers(local);
    std::size_t next = 0;
    auto due = Clock::now();
    while (!stop_) {
      for (int i = 0; i < burst_ && !errors.empty(); ++i, next = (next + 1) % errors.size()) {
        if (write(fd_, errors[next].data(), errors[next].size()) > 0) ++sent_;
      }
      due += std::chrono::milliseconds(1);
      std::this_thread::sleep_until(due);
    }
  }

  // Errors quoting the first echo request read from d0 with 64 sequence numbers, each 32,768 or
  // more past its own.
  std::vector<Bytes> AboutOurs(std::uint32_t local) {
    std::array<std::uint8_t, 2048> buffer;
    while (!stop_) {
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, 20) <= 0) continue;
      const ssize_t n = read(fd_, buffer.data(), buffer.size());
      if (n < 28 || buffer[0] != 0x45 || buffer[9] != 1 || buffer[20] != 8) continue;
      sawRequest_ = true;
      std::uint32_t source, destination;
      std::uint16_t identifier, sequence;
      std::memcpy(&source, &buffer[12], 4);
      std::memcpy(&destination, &buffer[16], 4);
      std::memcpy(&identifier, &buffer[24], 2);
      std::memcpy(&sequence, &buffer[26], 2);
      std::vector<Bytes> errors;
      for (std::uint16_t i = 0; i < 64; ++i) {
        const std::uint16_t wrong = Net16(static_cast<std::uint16_t>(ntohs(sequence) + 0x8000 + i));
        const Bytes request = Ipv4(Ipv4Header(source, destination),
                                   Echo(8, identifier, wrong, ToBytes("not in flight")));
        errors.push_back(Ipv4(Ipv4Header(kRouter, local), IcmpError(i % 2 ? 3 : 11, 0, request)));
      }
      return errors;
    }
    return {};
  }

  static std::vector<Bytes> AboutOthers(std::uint32_t local) {
    std::vector<Bytes> errors;
    for (std::uint16_t i = 0; i < 64; ++i) {
      const std::uint32_t to = htonl(ntohl(Addr("10.99.3.0")) + i);
      const Bytes request = Ipv4(Ipv4Header(local, to), Echo(8, Net16(0x4000 + i), Net16(i),
                                                             ToBytes("another program's ping")));
      errors.push_back(Ipv4(Ipv4Header(kRouter, local), IcmpError(3, 1, request)));
      errors.push_back(Ipv4(Ipv4Header(kRouter, local), IcmpError(11, 0, request)));
    }
    Ipv4Header udp(local, Addr("10.99.4.4"));
    udp.protocol = 17;
    errors.push_back(Ipv4(Ipv4Header(kRouter, local),
                          IcmpError(3, 3, Ipv4(udp, {0x9C, 0x41, 0x00, 0x35, 0, 12, 0, 0}))));
    return errors;
  }

  int burst_;
  bool aboutOurs_;
  std::atomic<bool> sawRequest_ = false;
  int fd_ = -1;
  bool attached_ = false;
  std::atomic<bool> stop_ = false;
  std::atomic<long> sent_ = 0;
  std::thread thread_;
};

// ICMP errors about other programs' requests reach every raw ICMP socket of the host. Between two
// probes (the program's 0.6 s) the socket kept for the next handle is read by nobody: were such
// errors let in, they would fill its receive buffer, and the next reply would find no room and
// be dropped. Every probe, one handle each as the program makes them, gets its reply.
TEST_P(EchoNetns, ForeignErrorsBetweenProbesDoNotCrowdOutReplies) {
  ASSERT_TRUE(facility_->IcmpCloseHandle(handle_));
  handle_ = 0;
  ErrorFlood flood(/*burst=*/5);  // about 5,000 errors a second
  ASSERT_TRUE(flood.attached());
  EXPECT_EQ(AnsweredOf15Probes(), 15);
  EXPECT_GT(flood.sent(), 10000);
}

// Errors that quote the probe's own identifier with sequence numbers it never sent pass for
// nobody's answer; between two probes, and during each probe's wait, they must neither fill the
// socket's queue nor crowd out the reply. The flood learns the identifier from a first request
// into d0 (which nobody answers), then 15 probes go out at the program's pace, each on a handle
// of its own over the kept socket, while about 5,000 such errors a second come in.
TEST_P(EchoNetns, ErrorsQuotingOurIdentifierWithOtherSequencesDoNotCrowdOutReplies) {
  ErrorFlood flood(/*burst=*/5, /*aboutOurs=*/true);
  ASSERT_TRUE(flood.attached());
  // The request the flood quotes, again until d0 passes it on (a fresh link drops packets at
  // first).
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (flood.sent() == 0 && Clock::now() < deadline) {
    EXPECT_EQ(Send(kRemote, 50), 0u);
  }
  ASSERT_TRUE(flood.sawRequest());
  ASSERT_TRUE(facility_->IcmpCloseHandle(handle_));
  handle_ = 0;
  EXPECT_EQ(AnsweredOf15Probes(), 15);
  EXPECT_GT(flood.sent(), 10000);
}

INSTANTIATE_TEST_SUITE_P(Sockets, EchoNetns,
                         testing::Values(IcmpSocketKind::kDatagram, IcmpSocketKind::kRaw),
                         [](const auto& info) {
                           return info.param == IcmpSocketKind::kDatagram ? "Datagram" : "Raw";
                         });

// The datagram socket comes first when the group may open one, the raw socket otherwise.
TEST(EchoNetnsSocketChoice, FollowsPingGroupRange) {
  if (!InOwnNamespace()) GTEST_SKIP() << "needs the network namespace of echo_netns.sh";
  ASSERT_TRUE(NetworkIsIsolated()) << "TVL_ECHO_NETNS is set, but this network has a way out";
  const struct {
    const char* range;
    IcmpSocketChoice choice;
    std::optional<IcmpSocketKind> expected;
  } cases[] = {
      {"0 2147483647", {}, IcmpSocketKind::kDatagram},
      {"1 0", {}, IcmpSocketKind::kRaw},
      {"1 0", Only(IcmpSocketKind::kDatagram), std::nullopt},
  };
  for (const auto& c : cases) {
    SetPingGroupRange(c.range);
    auto facility = MakeLinuxEchoFacility(c.choice);
    const HANDLE handle = facility->IcmpCreateFile();
    EXPECT_EQ(handle != 0, c.expected.has_value()) << c.range;
    EXPECT_EQ(facility->SocketKind(handle), c.expected) << c.range;
  }
}

}  // namespace
}  // namespace tvl::platform
