// The Linux echo facility with the choices that its tests steer: which kinds of ICMP socket it
// may open, and which kind stands behind a handle.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/echo.h"
#include "platform/linux/icmp_socket.h"

namespace tvl::platform {

// The kinds of socket IcmpCreateFile tries, in this order.
struct IcmpSocketChoice {
  bool datagram = true;
  bool raw = true;
};

// Not safe for use from more than one thread at a time.
class LinuxEchoFacility : public EchoFacility {
 public:
  // The kind of socket behind an open handle; nothing for a handle that is not open.
  virtual std::optional<IcmpSocketKind> SocketKind(HANDLE IcmpHandle) const = 0;
};

std::unique_ptr<LinuxEchoFacility> MakeLinuxEchoFacility(IcmpSocketChoice choice = {});

}  // namespace tvl::platform
