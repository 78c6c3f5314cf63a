// The ICMP sockets behind the Linux echo facility: opening one of either kind, the options a
// request sets on it, sending an echo request, and waiting for what answers it until a deadline.
// A raw socket keeps in its queue only what may answer the request in flight (icmp_filter.h), and
// nothing while none is, so that other hosts' messages cannot fill it between two requests.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/echo.h"
#include "platform/linux/icmp_packet.h"

namespace tvl::platform {

enum class IcmpSocketKind : std::uint8_t {
  kDatagram,  // unprivileged ICMP socket (SOCK_DGRAM); needs the group in ping_group_range
  kRaw,       // raw ICMP socket; needs CAP_NET_RAW
};

// The socket options the options of a request's options map to; the kernel's defaults at first.
struct AppliedOptions {
  int ttl = -1;  // -1: the system's default
  int tos = 0;
  int pmtuDiscovery = IP_PMTUDISC_WANT;
};

// One open ICMP socket with what it remembers between requests; whoever holds it closes fd.
struct IcmpSocket {
  int fd = -1;
  IcmpSocketKind kind = IcmpSocketKind::kRaw;
  bool identifierKnown = false;  // a datagram socket's identifier is the kernel's choice
  std::uint16_t identifier = 0;  // network byte order
  std::uint16_t nextSequence = 1;
  AppliedOptions applied;
  std::int64_t receiveTimeoutMs = 0;  // the SO_RCVTIMEO set; 0: none (a receive waits forever)
  std::vector<std::uint8_t> buffer;   // receives land here
};

// Opens a socket of the kind, with the identifier a raw socket's requests carry (network byte
// order; a datagram socket's is the kernel's). False when the system refuses (socket.fd stays -1).
bool OpenIcmpSocket(IcmpSocket& socket, IcmpSocketKind kind, std::uint16_t rawIdentifier);

// Sets what the request's options (nothing: the defaults) ask of the socket; only what changes
// since the last request is set. False when the system refuses an option.
bool ApplyRequestOptions(IcmpSocket& socket, const IP_OPTION_INFORMATION* options);

using IcmpClock = std::chrono::steady_clock;

// A request that went out.
struct SentRequest {
  icmp::EchoKey key;
  IcmpClock::time_point at;
};

// Sends an echo request with the socket's next sequence number and the payload to destination
// (network byte order), without waiting, and tells what went out in `sent`. Answers IP_SUCCESS, or
// the IP status of the failure.
std::int32_t SendEchoRequest(IcmpSocket& socket, std::uint32_t destination,
                             std::span<const std::uint8_t> payload, SentRequest& sent);

// What the wait for an answer found.
struct Exchange {
  icmp::Outcome outcome;  // kIgnore with the status of a timeout or a failure
  IcmpClock::time_point received;
  const std::uint8_t* data = nullptr;  // the echoed data, inside socket.buffer
};

// Waits until a reply or an ICMP error about the request comes, or the deadline passes. Packets
// about anything else (stale replies included) are passed over; they never stretch the wait.
// Afterwards the socket keeps nothing more until the next request.
Exchange AwaitAnswer(IcmpSocket& socket, const icmp::EchoKey& key, IcmpClock::time_point deadline);

}  // namespace tvl::platform
