/*
 * Answers WSAStartup by clamping the requested version and filling the record, and counts
 * successful starts; each WSACleanup takes one back and fails once none remain.
 */
#include "platform/emulated/sockets_startup.h"

#include <cstring>

namespace tvl::platform {
namespace {

constexpr int kWsaEFault = 10014;
constexpr int kWsaVerNotSupported = 10092;
constexpr int kSocketError = -1;

}  // namespace

int SocketsStartCounter::WSAStartup(std::uint16_t wVersionRequested, WSADATA* lpWSAData) {
  if (lpWSAData == nullptr) return kWsaEFault;
  const unsigned major = wVersionRequested & 0xFFu;
  const unsigned minor = wVersionRequested >> 8;
  constexpr std::uint16_t kHighest = 0x0202;  // 2.2
  *lpWSAData = WSADATA{};
  lpWSAData->wHighVersion = kHighest;
  // A rejected request still reports the highest version and counts no start.
  if (major == 0) return kWsaVerNotSupported;
  std::uint16_t version = kHighest;
  // The minor version is clamped per major: 1.5 (0x0501) gives 1.1 (0x0101), and a major above 2
  // keeps 2.2.
  if (major == 1) version = static_cast<std::uint16_t>(1 | ((minor > 1 ? 1 : minor) << 8));
  if (major == 2) version = static_cast<std::uint16_t>(2 | ((minor > 2 ? 2 : minor) << 8));
  lpWSAData->wVersion = version;
  std::strcpy(lpWSAData->szDescription, "Tarvolink sockets over Linux");
  std::strcpy(lpWSAData->szSystemStatus, "Running");
  if (major == 1) {  // 2.x reports no limits here
    lpWSAData->iMaxSockets = 32767;
    lpWSAData->iMaxUdpDg = 65467;
  }
  ++started_;
  return 0;
}

int SocketsStartCounter::WSACleanup() {
  if (started_ == 0) return kSocketError;
  --started_;
  return 0;
}

}  // namespace tvl::platform
