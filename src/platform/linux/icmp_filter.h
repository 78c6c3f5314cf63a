// The classic socket filters of a raw ICMP socket. A raw ICMP socket is handed every ICMP message
// that reaches the host; its filter decides, before anything is queued, what it may keep.
#pragma once

#include "platform/linux/icmp_packet.h"

namespace tvl::platform::icmp {

// Lets through only what may answer the echo request `key` (its identifier and sequence number):
// the echo reply that carries both, and the ICMP errors (destination unreachable, time exceeded,
// parameter problem, source quench) that quote an echo request with both. Addresses and checksums
// are not looked at here; whatever passes is checked in full anyway. False when the kernel refuses
// the filter.
bool LetThroughAnswersTo(int fd, const EchoKey& key);

// Lets nothing through: what a raw socket with no request in flight keeps.
bool LetThroughNothing(int fd);

// Takes the filter away: everything is let through.
bool LetThroughAll(int fd);

}  // namespace tvl::platform::icmp
