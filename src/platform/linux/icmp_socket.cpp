// Both kinds of socket block in receives, for as long as their receive timeout allows; sends never
// wait (MSG_DONTWAIT).
#include "platform/linux/icmp_socket.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/linux/icmp_filter.h"

namespace tvl::platform {
namespace {

using icmp::EchoKey;
using icmp::Outcome;
using icmp::Verdict;

static_assert(icmp::kErrorOriginIcmp == SO_EE_ORIGIN_ICMP);

// Room for a whole reply or error message around a payload of the request's size.
constexpr std::size_t kReceiveSlack = 2 * (icmp::kIpv4MaxHeaderSize + icmp::kIcmpHeaderSize);
constexpr std::size_t kMinReceiveBuffer = 2048;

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

int OpenRawSocket() {
  const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return -1;
  // Nothing is in flight yet. Without its filters (a kernel that refuses them) every packet is
  // still checked, but strangers' messages may crowd out our replies.
  icmp::LetThroughNothing(fd);
  return fd;
}

bool SetIpOption(int fd, int name, int value) {
  return setsockopt(fd, SOL_IP, name, &value, sizeof value) == 0;
}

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
bool SetReceiveTimeout(IcmpSocket& socket, IcmpClock::duration left) {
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

// Readies a raw socket for the request `key`: from here on it keeps only what may answer it, and
// what it kept before (answers to nothing in flight, caught between two filters) goes.
// Should the kernel refuse the filter, the socket keeps everything, and every packet is checked.
void ExpectAnswersTo(IcmpSocket& socket, const EchoKey& key) {
  if (!icmp::LetThroughAnswersTo(socket.fd, key)) icmp::LetThroughAll(socket.fd);
  while (recv(socket.fd, socket.buffer.data(), socket.buffer.size(), MSG_DONTWAIT) >= 0) {
  }
}

// Readies a datagram socket for a request: what came for no request in flight (late replies, and
// errors about earlier requests or quoting our identifier from anyone) goes first. Left queued it
// would take the room of the socket's receive buffer, which the error queue shares, and the
// request's reply would find none. At most kMaxStale messages: a flood that comes faster than
// they go is met again while the request waits.
void DiscardStale(IcmpSocket& socket) {
  constexpr int kMaxStale = 4096;
  for (int read = 0; read < kMaxStale; ++read) {
    if (ReadQueuedError(socket, EchoKey{}).error == 0) continue;
    const ssize_t n = recv(socket.fd, socket.buffer.data(), socket.buffer.size(), MSG_DONTWAIT);
    // A receive that fails reports a pending error (its entry is read on the next turn) or an
    // empty queue.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
  }
}

// Sends without waiting. A datagram socket reports a pending socket error (an ICMP error about an
// earlier request that came after its wait, kept in the error queue) to the next send as well as
// to the next receive. When the send fails and the error queue held something, the failure was
// that report: the queue is read and the request sent once more. Otherwise the failure, with its
// errno, is this request's own.
bool Send(IcmpSocket& socket, const msghdr& message) {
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

}  // namespace

bool OpenIcmpSocket(IcmpSocket& socket, IcmpSocketKind kind, std::uint16_t rawIdentifier) {
  socket.kind = kind;
  if (kind == IcmpSocketKind::kDatagram) {
    socket.fd = OpenDatagramSocket();
  } else {
    socket.fd = OpenRawSocket();
    socket.identifier = rawIdentifier;
    socket.identifierKnown = true;
  }
  return socket.fd >= 0;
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

std::int32_t SendEchoRequest(IcmpSocket& socket, std::uint32_t destination,
                             std::span<const std::uint8_t> payload, SentRequest& sent) {
  const std::size_t needed = std::max(kMinReceiveBuffer, payload.size() + kReceiveSlack);
  if (socket.buffer.size() < needed) socket.buffer.resize(needed);

  EchoKey key;
  key.destination = destination;
  key.identifier = socket.identifier;
  key.sequence = htons(socket.nextSequence++);
  std::uint8_t header[icmp::kIcmpHeaderSize] = {icmp::kEchoRequest};
  if (socket.kind == IcmpSocketKind::kRaw) {
    icmp::WriteEchoRequestHeader(header, key, payload);
    ExpectAnswersTo(socket, key);
  } else {
    std::memcpy(&header[6], &key.sequence, 2);  // the kernel sets identifier and checksum
    DiscardStale(socket);
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = destination;
  iovec parts[2] = {{header, sizeof header},
                    {const_cast<std::uint8_t*>(payload.data()), payload.size()}};
  msghdr message{};
  message.msg_name = &to;
  message.msg_namelen = sizeof to;
  message.msg_iov = parts;
  message.msg_iovlen = payload.empty() ? 1 : 2;

  sent.at = IcmpClock::now();
  if (!Send(socket, message)) {
    const std::int32_t status = icmp::StatusForErrno(errno);
    if (socket.kind == IcmpSocketKind::kRaw) icmp::LetThroughNothing(socket.fd);
    return status;
  }
  if (!socket.identifierKnown) {  // the kernel chose it when the socket first sent
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(socket.fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
      return IP_GENERAL_FAILURE;
    }
    socket.identifier = local.sin_port;
    socket.identifierKnown = true;
  }
  key.identifier = socket.identifier;
  sent.key = key;
  return IP_SUCCESS;
}

Exchange AwaitAnswer(IcmpSocket& socket, const EchoKey& key, IcmpClock::time_point deadline) {
  Exchange exchange;
  for (;;) {
    const auto now = IcmpClock::now();
    if (now >= deadline) {
      exchange.outcome.verdict = Verdict::kIgnore;
      exchange.outcome.status = IP_REQ_TIMED_OUT;
      break;
    }
    if (!SetReceiveTimeout(socket, deadline - now)) {
      exchange.outcome.status = IP_GENERAL_FAILURE;
      break;
    }
    Reading reading = socket.kind == IcmpSocketKind::kDatagram ? ReadDatagramMessage(socket, key)
                                                               : ReadRawPacket(socket, key);
    if (reading.error != 0) {
      const ReceiveFailure failure = ClassifyReceiveFailure(reading.error);
      if (failure == ReceiveFailure::kBroken) {
        exchange.outcome.status = IP_GENERAL_FAILURE;
        break;
      }
      // A raw socket gets the ICMP error itself as a packet too.
      if (failure == ReceiveFailure::kSocketError && socket.kind == IcmpSocketKind::kDatagram) {
        reading = ReadQueuedError(socket, key);
      }
    }
    if (reading.outcome.verdict != Verdict::kIgnore) {
      exchange.received = IcmpClock::now();
      exchange.outcome = reading.outcome;
      exchange.data = socket.buffer.data() + reading.outcome.dataOffset;
      break;
    }
  }
  // The request is no longer in flight: a raw socket keeps nothing until the next one.
  if (socket.kind == IcmpSocketKind::kRaw) icmp::LetThroughNothing(socket.fd);
  return exchange;
}

}  // namespace tvl::platform
