// The echo facility on Windows: Windows Sockets and the ICMP echo functions of the system. The
// program keeps the 32-bit record forms (a 28-byte reply record, 8-byte request options); they
// are translated here to and from the system's 64-bit records.
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "platform/common/echo_reply_record.h"
#include "platform/echo.h"
#include "platform/windows/win32.h"

namespace tvl::platform {
namespace {

constexpr int kWsaEFault = 10014;
constexpr std::int32_t kFirstIpStatus = 11000;
constexpr std::int32_t kLastIpStatus = 11255;

// Copies a text into a fixed field of the program's record, cut to fit and always terminated.
template <std::size_t N>
void CopyField(char (&to)[N], const char* from, std::size_t fromSize) {
  const std::size_t length = strnlen(from, fromSize);
  const std::size_t copied = std::min(length, N - 1);
  std::memcpy(to, from, copied);
  to[copied] = '\0';
}

class WindowsEchoFacility final : public EchoFacility {
 public:
  ~WindowsEchoFacility() override {
    for (const HANDLE handle : open_) win32::IcmpCloseHandle(Native(handle));
  }

  int WSAStartup(std::uint16_t wVersionRequested, WSADATA* lpWSAData) override {
    if (lpWSAData == nullptr) return kWsaEFault;
    win32::WSADATA native{};
    const int result = win32::WSAStartup(wVersionRequested, &native);
    *lpWSAData = WSADATA{};
    lpWSAData->wVersion = native.wVersion;
    lpWSAData->wHighVersion = native.wHighVersion;
    CopyField(lpWSAData->szDescription, native.szDescription, sizeof native.szDescription);
    CopyField(lpWSAData->szSystemStatus, native.szSystemStatus, sizeof native.szSystemStatus);
    lpWSAData->iMaxSockets = native.iMaxSockets;
    lpWSAData->iMaxUdpDg = native.iMaxUdpDg;
    lpWSAData->lpVendorInfo = win32::Handle32(native.lpVendorInfo);
    return result;
  }

  int WSACleanup() override { return win32::WSACleanup(); }

  std::uint32_t inet_addr(const char* cp) override {
    if (cp == nullptr) return kInaddrNone;
    return static_cast<std::uint32_t>(win32::inet_addr(cp));
  }

  HANDLE IcmpCreateFile() override {
    const win32::HANDLE native = win32::IcmpCreateFile();
    if (native == nullptr || native == win32::INVALID_HANDLE_VALUE) return 0;
    const auto handle = reinterpret_cast<HANDLE>(native);
    open_.insert(handle);
    return handle;
  }

  bool IcmpCloseHandle(HANDLE IcmpHandle) override {
    // Only handles of this facility reach the system: another value is refused here, not closed
    // under someone else's feet.
    if (open_.erase(IcmpHandle) == 0) return false;
    return win32::IcmpCloseHandle(Native(IcmpHandle)) != 0;
  }

  std::uint32_t IcmpSendEcho(HANDLE IcmpHandle, std::uint32_t DestinationAddress,
                             const void* RequestData, std::uint16_t RequestSize,
                             const IP_OPTION_INFORMATION* RequestOptions, void* ReplyBuffer,
                             std::uint32_t ReplySize, std::uint32_t Timeout) override {
    if (!open_.contains(IcmpHandle)) return FailedEcho(ReplyBuffer, ReplySize, IP_GENERAL_FAILURE);
    const std::int32_t refused = RequestStatus(RequestData, RequestSize, ReplyBuffer, ReplySize);
    if (refused != IP_SUCCESS) return FailedEcho(ReplyBuffer, ReplySize, refused);

    // The system's record is larger; the room behind it for data stays the caller's.
    const std::size_t room = ReplySize - kEchoReplyRecordSize;
    std::vector<std::uint8_t> native(sizeof(win32::ICMP_ECHO_REPLY) + room);
    win32::IP_OPTION_INFORMATION options{};
    if (RequestOptions != nullptr) {
      options.Ttl = RequestOptions->Ttl;
      options.Tos = RequestOptions->Tos;
      options.Flags = RequestOptions->Flags;
      // Option bytes behind a 32-bit address cannot be reached from here: none are sent.
    }
    std::vector<std::uint8_t> request(static_cast<const std::uint8_t*>(RequestData),
                                      static_cast<const std::uint8_t*>(RequestData) + RequestSize);
    const win32::DWORD replies =
        win32::IcmpSendEcho(Native(IcmpHandle), DestinationAddress, request.data(), RequestSize,
                            RequestOptions != nullptr ? &options : nullptr, native.data(),
                            static_cast<win32::DWORD>(native.size()), Timeout);
    const win32::DWORD error = replies == 0 ? win32::GetLastError() : 0;

    win32::ICMP_ECHO_REPLY reply;
    std::memcpy(&reply, native.data(), sizeof reply);
    EchoReplyRecord record;
    record.Address = static_cast<std::uint32_t>(reply.Address);
    record.Status = static_cast<std::int32_t>(reply.Status);
    record.RoundTripTime = static_cast<std::uint32_t>(reply.RoundTripTime);
    record.Options.Ttl = reply.Options.Ttl;
    record.Options.Tos = reply.Options.Tos;
    record.Options.Flags = reply.Options.Flags;
    record.Options.OptionsSize = reply.Options.OptionsSize;  // no options data is handed back
    if (replies == 0 && record.Status == IP_SUCCESS) {
      // Nothing came back and the system left the record empty: its reason is the last error.
      const auto code = static_cast<std::int32_t>(error);
      record.Status = code >= kFirstIpStatus && code <= kLastIpStatus ? code : IP_GENERAL_FAILURE;
    }

    // The echoed data, where the system placed it inside its buffer, moves behind the program's
    // record; DataPointer gives its address there, cut to the record's 32 bits.
    const auto* data = static_cast<const std::uint8_t*>(reply.Data);
    const std::uint8_t* begin = native.data() + sizeof reply;
    const std::uint8_t* end = native.data() + native.size();
    if (replies != 0 && data != nullptr && data >= begin && data <= end) {
      const std::size_t copied = std::min<std::size_t>(
          {reply.DataSize, static_cast<std::size_t>(end - data), room, RequestSize});
      auto* to = static_cast<std::uint8_t*>(ReplyBuffer) + kEchoReplyRecordSize;
      if (copied != 0) std::memcpy(to, data, copied);
      record.DataSize = static_cast<std::uint16_t>(copied);
      record.DataPointer = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(to));
    }
    WriteEchoReplyRecord(ReplyBuffer, ReplySize, record);
    return static_cast<std::uint32_t>(replies);
  }

 private:
  static win32::HANDLE Native(HANDLE handle) { return reinterpret_cast<win32::HANDLE>(handle); }

  std::set<HANDLE> open_;
};

}  // namespace

std::unique_ptr<EchoFacility> MakeSystemEchoFacility() {
  return std::make_unique<WindowsEchoFacility>();
}

}  // namespace tvl::platform
