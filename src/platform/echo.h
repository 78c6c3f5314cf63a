// Windows Sockets 1.1 and the ICMP echo facility, as the echo probe calls them. On Windows they
// are the system's own (src/platform/windows/echo_windows.cpp, over ws2_32 and iphlpapi); on Linux
// src/platform/linux/echo_linux.cpp sends real echo requests over ICMP sockets. Tests hand in their
// own EchoFacility.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tvl::platform {

// Start-up data record of WSAStartup (read by nobody in this program).
struct WSADATA {
  std::uint16_t wVersion = 0;
  std::uint16_t wHighVersion = 0;
  char szDescription[257] = {};
  char szSystemStatus[129] = {};
  std::uint16_t iMaxSockets = 0;
  std::uint16_t iMaxUdpDg = 0;
  std::uint32_t lpVendorInfo = 0;
};

// INADDR_NONE, inet_addr's answer for text that is not an address (also 255.255.255.255). Named
// apart from the C library's macro of the same value.
constexpr std::uint32_t kInaddrNone = 0xFFFFFFFFu;

// A handle of the echo facility; 0 means none was opened.
using HANDLE = std::uintptr_t;

// IP status values of the echo facility.
enum IpStatus : std::int32_t {
  IP_SUCCESS = 0,
  IP_BUF_TOO_SMALL = 11001,
  IP_DEST_NET_UNREACHABLE = 11002,
  IP_DEST_HOST_UNREACHABLE = 11003,
  IP_DEST_PROT_UNREACHABLE = 11004,
  IP_DEST_PORT_UNREACHABLE = 11005,
  IP_NO_RESOURCES = 11006,
  IP_BAD_OPTION = 11007,
  IP_HW_ERROR = 11008,
  IP_PACKET_TOO_BIG = 11009,
  IP_REQ_TIMED_OUT = 11010,
  IP_BAD_REQ = 11011,
  IP_BAD_ROUTE = 11012,
  IP_TTL_EXPIRED_TRANSIT = 11013,
  IP_TTL_EXPIRED_REASSEM = 11014,
  IP_PARAM_PROBLEM = 11015,
  IP_SOURCE_QUENCH = 11016,
  IP_GENERAL_FAILURE = 11050,
};

// Request options (time to live, type of service, flags, options size, options data address):
// 8 bytes in the 32-bit record form.
struct IP_OPTION_INFORMATION {
  std::uint8_t Ttl = 0;
  std::uint8_t Tos = 0;
  std::uint8_t Flags = 0;
  std::uint8_t OptionsSize = 0;
  std::uint32_t OptionsData = 0;

  bool operator==(const IP_OPTION_INFORMATION&) const = default;
};

// Layout of the reply record at the start of the reply buffer (little-endian, 28 bytes):
// Address 0, Status 4, RoundTripTime 8, DataSize 12 (16 bits) + Reserved 14 (16 bits),
// DataPointer 16, Options 20 (8 bytes). The echoed data follows the record.
constexpr std::size_t kEchoReplyRecordSize = 28;
// A reply buffer must hold the record, the request's payload and 8 more bytes.
constexpr std::size_t kEchoReplySlack = 8;

class EchoFacility {
 public:
  virtual ~EchoFacility() = default;

  // 0 when Windows Sockets started.
  virtual int WSAStartup(std::uint16_t wVersionRequested, WSADATA* lpWSAData) = 0;
  // 0 when cleaned up; non-zero when nothing was started.
  virtual int WSACleanup() = 0;
  // The address in network byte order, or kInaddrNone.
  virtual std::uint32_t inet_addr(const char* cp) = 0;

  virtual HANDLE IcmpCreateFile() = 0;
  // Sends one echo request and waits up to Timeout ms for its reply. The reply record at the start
  // of ReplyBuffer holds the outcome in Status, also when no reply came (as long as ReplySize can
  // hold the record). Never touches bytes past ReplySize. Returns the number of replies.
  virtual std::uint32_t IcmpSendEcho(HANDLE IcmpHandle, std::uint32_t DestinationAddress,
                                     const void* RequestData, std::uint16_t RequestSize,
                                     const IP_OPTION_INFORMATION* RequestOptions, void* ReplyBuffer,
                                     std::uint32_t ReplySize, std::uint32_t Timeout) = 0;
  virtual bool IcmpCloseHandle(HANDLE IcmpHandle) = 0;
};

// The system's echo facility.
std::unique_ptr<EchoFacility> MakeSystemEchoFacility();

}  // namespace tvl::platform
