// Windows Sockets start-up and clean-up where the system has no Windows Sockets: the version
// negotiation of WSAStartup and a count of starts that WSACleanup takes back one at a time.
#pragma once

#include <cstdint>

#include "platform/echo.h"

namespace tvl::platform {

class SocketsStartCounter {
 public:
  // 0 when started: the version agreed on and the description go into the record.
  int WSAStartup(std::uint16_t wVersionRequested, WSADATA* lpWSAData);
  // 0 when one start was taken back; non-zero when nothing was started.
  int WSACleanup();

 private:
  int started_ = 0;
};

}  // namespace tvl::platform
