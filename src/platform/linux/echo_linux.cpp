// The echo facility on Linux: Windows Sockets start-up is a counter, inet_addr is the program's own
// parser of the dotted forms, and echo requests go out over ICMP sockets. The unprivileged datagram
// socket is tried first (the group must be in net.ipv4.ping_group_range), a raw socket second.
#include "platform/linux/echo_linux.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>
#include <vector>

#include "platform/common/echo_reply_record.h"
#include "platform/common/inet_address.h"
#include "platform/emulated/sockets_startup.h"
#include "platform/linux/icmp_packet.h"

namespace tvl::platform {
namespace {

using Clock = std::chrono::steady_clock;
using icmp::EchoKey;
using icmp::Outcome;
using icmp::Verdict;

static_assert(icmp::kErrorOriginIcmp == SO_EE_ORIGIN_ICMP);

// Room for a whole reply or error message around a payload of the request's size.
constexpr std::size_t kReceiveSlack = 2 * (icmp::kIpv4MaxHeaderSize + icmp::kIcmpHeaderSize);
constexpr std::size_t kMinReceiveBuffer = 2048;

std::uint32_t MillisecondsSince(Clock::time_point start, Clock::time_point end) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
  return ms < 0 ? 0 : static_cast<std::uint32_t>(ms);
}

// ---- sockets ---------------------------------------------------------------------------------

// The socket options a request's options map to; the kernel's defaults at first.
struct AppliedOptions {
  int ttl = -1;  // -1: the system's default
  int tos = 0;
  int pmtuDiscovery = IP_PMTUDISC_WANT;
};

struct IcmpSocket {
  HANDLE handle = 0;  // 0: the slot is free
  int fd = -1;
  IcmpSocketKind kind = IcmpSocketKind::kRaw;
  bool identifierKnown = false;
  std::uint16_t identifier = 0;  // network byte order
  std::uint16_t nextSequence = 1;
  AppliedOptions applied;
  std::int64_t receiveTimeoutMs = 0;  // the SO_RCVTIMEO set; 0: none (a receive waits forever)
  std::vector<std::uint8_t> buffer;   // kept when the slot is reused
};

// Lets through to a raw socket only echo replies with our identifier and the ICMP errors that
// quote an echo request with our identifier. A raw ICMP socket is handed every ICMP message that
// reaches the host; between two probes nobody reads the kept socket, and messages about other
// programs' traffic (errors about their requests above all) would fill its receive buffer, so that
// the next reply found no room and was dropped. Whatever passes is checked in full anyway.
bool AttachRawFilter(int fd, std::uint16_t identifier) {
  const std::uint32_t ours = ntohs(identifier);
  // An error message quotes the datagram it is about right after its own 8-byte header.
  constexpr std::uint32_t kQuoted = icmp::kIcmpHeaderSize;
  sock_filter code[] = {
      /*  0 */ BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),                       // X = IP header length
      /*  1 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),                        // A = ICMP type
      /*  2 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::kEchoReply, 0, 2),  // 3 : 5
      /*  3 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),                        // A = identifier
      /*  4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ours, 16, 15),            // pass : drop
      /*  5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::kDestinationUnreachable, 3, 0),  // 9
      /*  6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::kTimeExceeded, 2, 0),            // 9
      /*  7 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::kParameterProblem, 1, 0),        // 9
      /*  8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::kSourceQuench, 0, 11),  // 9 : drop
      /*  9 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, kQuoted + 9),  // A = quoted protocol
      /* 10 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::kProtocolIcmp, 0, 9),  // 11 : drop
      /* 11 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, kQuoted),  // A = quoted version, header length
      /* 12 */ BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0x0F),
      /* 13 */ BPF_STMT(BPF_ALU | BPF_LSH | BPF_K, 2),  // A = quoted IP header length
      /* 14 */ BPF_STMT(BPF_ALU | BPF_ADD | BPF_X, 0),
      /* 15 */ BPF_STMT(BPF_MISC | BPF_TAX, 0),              // X = both IP headers' lengths
      /* 16 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, kQuoted),  // A = quoted ICMP type
      /* 17 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::kEchoRequest, 0, 2),  // 18 : drop
      /* 18 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, kQuoted + 4),  // A = quoted identifier
      /* 19 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ours, 1, 0),  // pass : drop
      /* 20 */ BPF_STMT(BPF_RET | BPF_K, 0),  // drop (so does a load past the packet's end)
      /* 21 */ BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFFu),  // pass
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
  return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

// Both kinds of socket block in receives, for as long as their receive timeout allows; sends never
// wait (MSG_DONTWAIT).
int OpenDatagramSocket() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return -1;
  // ICMP errors about our requests come through the error queue; TTL and TOS of replies as
  // control messages. A kernel that lacks one of these still answers echo requests.
  const int on = 1;
  setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
  setsockopt(fd, SOL_IP, IP_RECVTTL, &on, sizeof on);
  setsockopt(fd, SOL_IP, IP_RECVTOS, &on, sizeof on);
  return fd;
}

int OpenRawSocket(std::uint16_t identifier) {
  const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return -1;
  // Without its filter (a kernel that refuses it) every packet is still checked, but strangers'
  // messages may crowd out our replies.
  AttachRawFilter(fd, identifier);
  return fd;
}

bool SetIpOption(int fd, int name, int value) {
  return setsockopt(fd, SOL_IP, name, &value, sizeof value) == 0;
}

bool ApplyRequestOptions(IcmpSocket& socket, const IP_OPTION_INFORMATION* options) {
  AppliedOptions wanted;  // no options: the defaults
  if (options != nullptr) {
    if (options->Ttl != 0) wanted.ttl = options->Ttl;
    wanted.tos = options->Tos;
    wanted.pmtuDiscovery = (options->Flags & 0x02) != 0 ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT;
  }
  AppliedOptions& applied = socket.applied;
  if (wanted.ttl != applied.ttl) {
    if (!SetIpOption(socket.fd, IP_TTL, wanted.ttl)) return false;
    applied.ttl = wanted.ttl;
  }
  if (wanted.tos != applied.tos) {
    if (!SetIpOption(socket.fd, IP_TOS, wanted.tos)) return false;
    applied.tos = wanted.tos;
  }
  if (wanted.pmtuDiscovery != applied.pmtuDiscovery) {
    if (!SetIpOption(socket.fd, IP_MTU_DISCOVER, wanted.pmtuDiscovery)) return false;
    applied.pmtuDiscovery = wanted.pmtuDiscovery;
  }
  return true;
}

// What the wait for a reply found.
struct Exchange {
  Outcome outcome;
  Clock::time_point received;
  const std::uint8_t* data = nullptr;  // inside the socket's buffer
};

// What one receive brought: an outcome, or the error number of a receive that failed.
struct Reading {
  Outcome outcome;
  int error = 0;

  static Reading Failed(int error) {
    Reading reading;
    reading.error = error;
    return reading;
  }
};

// What a failed receive means.
enum class ReceiveFailure : std::uint8_t {
  kRetry,        // the receive timeout ran out, or a signal came
  kSocketError,  // a socket error (an ICMP error about some request), reported once and cleared
  kBroken,       // the socket or the buffer is unusable
};

ReceiveFailure ClassifyReceiveFailure(int error) {
  switch (error) {
    case EAGAIN:  // also EWOULDBLOCK
    case EINTR:
      return ReceiveFailure::kRetry;
    case EBADF:
    case ENOTSOCK:
    case EFAULT:
    case EINVAL:
    case ENOMEM:
      return ReceiveFailure::kBroken;
    default:
      return ReceiveFailure::kSocketError;
  }
}

// A receive waits at most for the time left, in whole milliseconds rounded up (never 0, which
// would mean no limit). The option is set only when that changes, so requests with the same
// timeout find it set already.
bool SetReceiveTimeout(IcmpSocket& socket, Clock::duration left) {
  const std::int64_t ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  if (ms == socket.receiveTimeoutMs) return true;
  const timeval wait{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
  if (setsockopt(socket.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) return false;
  socket.receiveTimeoutMs = ms;
  return true;
}

Reading ReadRawPacket(IcmpSocket& socket, const EchoKey& key) {
  const ssize_t n = recv(socket.fd, socket.buffer.data(), socket.buffer.size(), 0);
  if (n < 0) return Reading::Failed(errno);
  if (n == 0) return {};
  return {icmp::ParseRawPacket({socket.buffer.data(), static_cast<std::size_t>(n)}, key)};
}

// One message received into the socket's buffer, with its address and control messages.
struct Received {
  sockaddr_in address{};
  iovec iov{};
  msghdr message{};
  ssize_t size = -1;
  int error = 0;  // when size is -1
  // Control messages fit in this: an extended error with its offender, TTL, TOS.
  alignas(cmsghdr) char control[256];

  Received(IcmpSocket& socket, int flags) : iov{socket.buffer.data(), socket.buffer.size()} {
    message.msg_name = &address;
    message.msg_namelen = sizeof address;
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    size = recvmsg(socket.fd, &message, flags);
    if (size < 0) error = errno;
  }
  Received(const Received&) = delete;
  Received& operator=(const Received&) = delete;
};

Reading ReadDatagramMessage(IcmpSocket& socket, const EchoKey& key) {
  Received received(socket, 0);
  msghdr& message = received.message;
  const ssize_t n = received.size;
  if (n < 0) return Reading::Failed(received.error);
  if (n == 0 || (message.msg_flags & MSG_TRUNC) != 0) return {};
  Outcome outcome = icmp::ParseDatagramMessage({socket.buffer.data(), static_cast<std::size_t>(n)},
                                               received.address.sin_addr.s_addr, key);
  if (outcome.verdict != Verdict::kReply) return {outcome};
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_IP) continue;
    if (c->cmsg_type == IP_TTL && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
      int ttl;
      std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
      outcome.ttl = static_cast<std::uint8_t>(ttl);
    } else if (c->cmsg_type == IP_TOS && c->cmsg_len >= CMSG_LEN(1)) {
      outcome.tos = *CMSG_DATA(c);
    }
  }
  return {outcome};
}

// One entry of the datagram socket's error queue (never waits): an ICMP error about one of our
// requests, or about an earlier one. The error number tells when the queue was empty.
Reading ReadQueuedError(IcmpSocket& socket, const EchoKey& key) {
  Received received(socket, MSG_ERRQUEUE);
  msghdr& message = received.message;
  const sockaddr_in& destination = received.address;
  const ssize_t n = received.size;
  if (n < 0) return Reading::Failed(received.error);
  icmp::QueuedError error;
  bool found = false;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR ||
        c->cmsg_len < CMSG_LEN(sizeof(sock_extended_err))) {
      continue;
    }
    sock_extended_err extended;
    std::memcpy(&extended, CMSG_DATA(c), sizeof extended);
    error.origin = extended.ee_origin;
    error.type = extended.ee_type;
    error.code = extended.ee_code;
    if (c->cmsg_len >= CMSG_LEN(sizeof(sock_extended_err) + sizeof(sockaddr_in))) {
      sockaddr_in offender;
      std::memcpy(&offender, CMSG_DATA(c) + sizeof(sock_extended_err), sizeof offender);
      if (offender.sin_family == AF_INET) error.offender = offender.sin_addr.s_addr;
    }
    found = true;
  }
  if (!found) return {};
  error.destination = destination.sin_addr.s_addr;
  return {icmp::ParseQueuedError(error, {socket.buffer.data(), static_cast<std::size_t>(n)}, key)};
}

// Sends a request without waiting. A datagram socket reports a pending socket error (an ICMP
// error about an earlier request that came after its wait, kept in the error queue) to the next
// send as well as to the next receive. When the send fails and the error queue held something,
// the failure was that report: the queue is read and the request sent once more. Otherwise the
// failure, with its errno, is this request's own.
bool SendRequest(IcmpSocket& socket, const msghdr& message) {
  constexpr int kFlags = MSG_NOSIGNAL | MSG_DONTWAIT;
  if (sendmsg(socket.fd, &message, kFlags) >= 0) return true;
  if (socket.kind != IcmpSocketKind::kDatagram) return false;
  const int error = errno;
  bool queued = false;
  while (ReadQueuedError(socket, EchoKey{}).error == 0) queued = true;
  if (!queued) {
    errno = error;
    return false;
  }
  return sendmsg(socket.fd, &message, kFlags) >= 0;
}

// Waits until a reply or an ICMP error about the request comes, or the deadline passes. Packets
// about anything else (stale replies included) are passed over by their identifier, sequence and
// addresses; each receive waits only for the time left, so they never stretch the wait. The
// error queue is read only when a receive reports a socket error.
Exchange AwaitAnswer(IcmpSocket& socket, const EchoKey& key, Clock::time_point deadline) {
  Exchange exchange;
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) {
      exchange.outcome.verdict = Verdict::kIgnore;
      exchange.outcome.status = IP_REQ_TIMED_OUT;
      return exchange;
    }
    if (!SetReceiveTimeout(socket, deadline - now)) {
      exchange.outcome.status = IP_GENERAL_FAILURE;
      return exchange;
    }
    Reading reading = socket.kind == IcmpSocketKind::kDatagram ? ReadDatagramMessage(socket, key)
                                                               : ReadRawPacket(socket, key);
    if (reading.error != 0) {
      switch (ClassifyReceiveFailure(reading.error)) {
        case ReceiveFailure::kRetry:
          break;
        case ReceiveFailure::kBroken:
          exchange.outcome.status = IP_GENERAL_FAILURE;
          return exchange;
        case ReceiveFailure::kSocketError:
          // A raw socket gets the ICMP error itself as a packet too.
          if (socket.kind == IcmpSocketKind::kDatagram) reading = ReadQueuedError(socket, key);
          break;
      }
    }
    if (reading.outcome.verdict != Verdict::kIgnore) {
      exchange.received = Clock::now();
      exchange.outcome = reading.outcome;
      exchange.data = socket.buffer.data() + reading.outcome.dataOffset;
      return exchange;
    }
  }
}

// Raw sockets see every ICMP message of the host; each gets an identifier of its own, across
// all facilities of the process.
std::atomic<unsigned> rawSocketsOpened{0};

// ---- the facility ----------------------------------------------------------------------------

class LinuxEchoFacilityImpl final : public LinuxEchoFacility {
 public:
  explicit LinuxEchoFacilityImpl(IcmpSocketChoice choice)
      : choice_(choice),
        identifierSeed_(static_cast<std::uint16_t>(getpid() * 2654435761u >> 16)) {}

  ~LinuxEchoFacilityImpl() override {
    for (IcmpSocket& socket : sockets_) {
      if (socket.handle != 0) close(socket.fd);
    }
    if (parked_.fd >= 0) close(parked_.fd);
  }

  int WSAStartup(std::uint16_t wVersionRequested, WSADATA* lpWSAData) override {
    return startups_.WSAStartup(wVersionRequested, lpWSAData);
  }

  int WSACleanup() override { return startups_.WSACleanup(); }

  std::uint32_t inet_addr(const char* cp) override { return ParseInetAddress(cp); }

  HANDLE IcmpCreateFile() override {
    IcmpSocket opened;
    if (parked_.fd >= 0) {
      // The socket of the last closed handle, with its identifier, filter, sequence numbers and
      // receive timeout: opening a new one (and compiling its filter) costs about twice the echo
      // itself. What reached it meanwhile answers earlier requests only, and the wait for the
      // next reply passes over it as over any other stranger.
      opened = std::move(parked_);
      parked_ = IcmpSocket{};
    }
    if (opened.fd < 0 && choice_.datagram) {
      opened.fd = OpenDatagramSocket();
      opened.kind = IcmpSocketKind::kDatagram;
    }
    if (opened.fd < 0 && choice_.raw) {
      opened.identifier =
          htons(static_cast<std::uint16_t>(identifierSeed_ + 40503u * ++rawSocketsOpened));
      opened.identifierKnown = true;
      opened.fd = OpenRawSocket(opened.identifier);
      opened.kind = IcmpSocketKind::kRaw;
    }
    if (opened.fd < 0) return 0;
    nextHandle_ += 4;
    opened.handle = nextHandle_;
    for (IcmpSocket& slot : sockets_) {
      if (slot.handle == 0) {
        if (opened.buffer.empty()) opened.buffer = std::move(slot.buffer);
        slot = std::move(opened);
        return slot.handle;
      }
    }
    sockets_.push_back(std::move(opened));
    return sockets_.back().handle;
  }

  bool IcmpCloseHandle(HANDLE IcmpHandle) override {
    IcmpSocket* socket = Find(IcmpHandle);
    if (socket == nullptr) return false;
    if (parked_.fd < 0) {
      parked_ = std::move(*socket);  // kept, with its buffer, for the next handle
      parked_.handle = 0;
    } else {
      close(socket->fd);
    }
    socket->fd = -1;
    socket->handle = 0;
    return true;
  }

  std::optional<IcmpSocketKind> SocketKind(HANDLE IcmpHandle) const override {
    for (const IcmpSocket& socket : sockets_) {
      if (IcmpHandle != 0 && socket.handle == IcmpHandle) return socket.kind;
    }
    return std::nullopt;
  }

  std::uint32_t IcmpSendEcho(HANDLE IcmpHandle, std::uint32_t DestinationAddress,
                             const void* RequestData, std::uint16_t RequestSize,
                             const IP_OPTION_INFORMATION* RequestOptions, void* ReplyBuffer,
                             std::uint32_t ReplySize, std::uint32_t Timeout) override {
    const auto fail = [&](std::int32_t status) {
      return FailedEcho(ReplyBuffer, ReplySize, status);
    };
    IcmpSocket* socket = Find(IcmpHandle);
    if (socket == nullptr) return fail(IP_GENERAL_FAILURE);
    if (const std::int32_t refused =
            RequestStatus(RequestData, RequestSize, ReplyBuffer, ReplySize);
        refused != IP_SUCCESS) {
      return fail(refused);
    }
    if (!ApplyRequestOptions(*socket, RequestOptions)) return fail(IP_BAD_OPTION);

    const std::size_t needed = std::max(kMinReceiveBuffer, RequestSize + kReceiveSlack);
    if (socket->buffer.size() < needed) socket->buffer.resize(needed);

    EchoKey key;
    key.destination = DestinationAddress;
    key.identifier = socket->identifier;
    key.sequence = htons(socket->nextSequence++);
    const std::span<const std::uint8_t> payload(static_cast<const std::uint8_t*>(RequestData),
                                                RequestSize);
    std::uint8_t header[icmp::kIcmpHeaderSize] = {icmp::kEchoRequest};
    if (socket->kind == IcmpSocketKind::kRaw) {
      icmp::WriteEchoRequestHeader(header, key, payload);
    } else {
      std::memcpy(&header[6], &key.sequence, 2);  // the kernel sets identifier and checksum
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = DestinationAddress;
    iovec parts[2] = {{header, sizeof header}, {const_cast<void*>(RequestData), RequestSize}};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = parts;
    message.msg_iovlen = RequestSize != 0 ? 2 : 1;

    const auto sent = Clock::now();
    if (!SendRequest(*socket, message)) return fail(icmp::StatusForErrno(errno));
    if (!socket->identifierKnown) {  // the kernel chose it when the socket first sent
      sockaddr_in local{};
      socklen_t length = sizeof local;
      if (getsockname(socket->fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return fail(IP_GENERAL_FAILURE);
      }
      socket->identifier = local.sin_port;
      socket->identifierKnown = true;
    }
    key.identifier = socket->identifier;

    const Exchange exchange = AwaitAnswer(*socket, key, sent + std::chrono::milliseconds(Timeout));
    const Outcome& outcome = exchange.outcome;
    if (outcome.verdict == Verdict::kIgnore) return fail(outcome.status);

    EchoReplyRecord record;
    record.Address = outcome.address;
    record.Status = outcome.status;
    record.RoundTripTime = MillisecondsSince(sent, exchange.received);
    record.Options.Ttl = outcome.ttl;
    record.Options.Tos = outcome.tos;
    record.Options.Flags = outcome.flags;
    record.Options.OptionsSize = outcome.optionsSize;  // no options data is handed back
    if (outcome.verdict == Verdict::kReply) {
      auto* data = static_cast<std::uint8_t*>(ReplyBuffer) + kEchoReplyRecordSize;
      // A peer may echo more than it was sent; only as much as the request carried is handed
      // back, so the data stays within the room the caller made for it.
      const std::size_t copied = std::min<std::size_t>(outcome.dataSize, RequestSize);
      if (copied != 0) std::memcpy(data, exchange.data, copied);
      record.DataSize = static_cast<std::uint16_t>(copied);
      record.DataPointer = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data));
    }
    WriteEchoReplyRecord(ReplyBuffer, ReplySize, record);
    return 1u;  // a reply or an ICMP error message came back, and the record holds it
  }

 private:
  IcmpSocket* Find(HANDLE handle) {
    if (handle == 0) return nullptr;
    for (IcmpSocket& socket : sockets_) {
      if (socket.handle == handle) return &socket;
    }
    return nullptr;
  }

  IcmpSocketChoice choice_;
  std::uint16_t identifierSeed_;
  HANDLE nextHandle_ = 0x100;
  SocketsStartCounter startups_;
  std::vector<IcmpSocket> sockets_;
  IcmpSocket parked_;  // the socket of a closed handle, fd -1 when none
};

}  // namespace

std::unique_ptr<LinuxEchoFacility> MakeLinuxEchoFacility(IcmpSocketChoice choice) {
  return std::make_unique<LinuxEchoFacilityImpl>(choice);
}

std::unique_ptr<EchoFacility> MakeSystemEchoFacility() { return MakeLinuxEchoFacility(); }

}  // namespace tvl::platform
