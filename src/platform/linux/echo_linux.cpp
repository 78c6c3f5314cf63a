// The echo facility on Linux: Windows Sockets start-up is a counter, inet_addr is the program's own
// parser of the dotted forms, and echo requests go out over ICMP sockets (icmp_socket.h). The
// unprivileged datagram socket is tried first (the group must be in net.ipv4.ping_group_range), a
// raw socket second.
#include "platform/linux/echo_linux.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <span>
#include <vector>

#include "platform/common/echo_reply_record.h"
#include "platform/common/inet_address.h"
#include "platform/emulated/sockets_startup.h"
#include "platform/linux/icmp_socket.h"

namespace tvl::platform {
namespace {

using icmp::Outcome;
using icmp::Verdict;

std::uint32_t MillisecondsSince(IcmpClock::time_point start, IcmpClock::time_point end) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
  return ms < 0 ? 0 : static_cast<std::uint32_t>(ms);
}

// A socket behind a handle.
struct HandleSlot {
  HANDLE handle = 0;  // 0: the slot is free
  IcmpSocket socket;
};

// Raw sockets see every ICMP message of the host; each gets an identifier of its own, across
// all facilities of the process.
std::atomic<unsigned> rawSocketsOpened{0};

class LinuxEchoFacilityImpl final : public LinuxEchoFacility {
 public:
  explicit LinuxEchoFacilityImpl(IcmpSocketChoice choice)
      : choice_(choice),
        identifierSeed_(static_cast<std::uint16_t>(getpid() * 2654435761u >> 16)) {}

  ~LinuxEchoFacilityImpl() override {
    for (HandleSlot& slot : slots_) {
      if (slot.handle != 0) close(slot.socket.fd);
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
      // The socket of the last closed handle, with its identifier, sequence numbers and receive
      // timeout: opening a new one costs about twice the echo itself. What reached it meanwhile
      // answers earlier requests only, and the wait for the next reply passes over it as over
      // any other stranger.
      opened = std::move(parked_);
      parked_ = IcmpSocket{};
    }
    if (opened.fd < 0 && choice_.datagram) {
      OpenIcmpSocket(opened, IcmpSocketKind::kDatagram, 0);
    }
    if (opened.fd < 0 && choice_.raw) {
      OpenIcmpSocket(
          opened, IcmpSocketKind::kRaw,
          htons(static_cast<std::uint16_t>(identifierSeed_ + 40503u * ++rawSocketsOpened)));
    }
    if (opened.fd < 0) return 0;
    nextHandle_ += 4;
    for (HandleSlot& slot : slots_) {
      if (slot.handle == 0) {
        if (opened.buffer.empty()) opened.buffer = std::move(slot.socket.buffer);
        slot.socket = std::move(opened);
        slot.handle = nextHandle_;
        return slot.handle;
      }
    }
    slots_.push_back({nextHandle_, std::move(opened)});
    return nextHandle_;
  }

  bool IcmpCloseHandle(HANDLE IcmpHandle) override {
    HandleSlot* slot = Find(IcmpHandle);
    if (slot == nullptr) return false;
    if (parked_.fd < 0) {
      parked_ = std::move(slot->socket);  // kept, with its buffer, for the next handle
    } else {
      close(slot->socket.fd);
    }
    slot->socket.fd = -1;
    slot->handle = 0;
    return true;
  }

  std::optional<IcmpSocketKind> SocketKind(HANDLE IcmpHandle) const override {
    for (const HandleSlot& slot : slots_) {
      if (IcmpHandle != 0 && slot.handle == IcmpHandle) return slot.socket.kind;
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
    HandleSlot* slot = Find(IcmpHandle);
    if (slot == nullptr) return fail(IP_GENERAL_FAILURE);
    IcmpSocket& socket = slot->socket;
    if (const std::int32_t refused =
            RequestStatus(RequestData, RequestSize, ReplyBuffer, ReplySize);
        refused != IP_SUCCESS) {
      return fail(refused);
    }
    if (!ApplyRequestOptions(socket, RequestOptions)) return fail(IP_BAD_OPTION);

    const std::span<const std::uint8_t> payload(static_cast<const std::uint8_t*>(RequestData),
                                                RequestSize);
    SentRequest sent;
    if (const std::int32_t status = SendEchoRequest(socket, DestinationAddress, payload, sent);
        status != IP_SUCCESS) {
      return fail(status);
    }
    const Exchange exchange =
        AwaitAnswer(socket, sent.key, sent.at + std::chrono::milliseconds(Timeout));
    const Outcome& outcome = exchange.outcome;
    if (outcome.verdict == Verdict::kIgnore) return fail(outcome.status);

    EchoReplyRecord record;
    record.Address = outcome.address;
    record.Status = outcome.status;
    record.RoundTripTime = MillisecondsSince(sent.at, exchange.received);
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
  HandleSlot* Find(HANDLE handle) {
    if (handle == 0) return nullptr;
    for (HandleSlot& slot : slots_) {
      if (slot.handle == handle) return &slot;
    }
    return nullptr;
  }

  IcmpSocketChoice choice_;
  std::uint16_t identifierSeed_;
  HANDLE nextHandle_ = 0x100;
  SocketsStartCounter startups_;
  std::vector<HandleSlot> slots_;
  IcmpSocket parked_;  // the socket of a closed handle, fd -1 when none
};

}  // namespace

std::unique_ptr<LinuxEchoFacility> MakeLinuxEchoFacility(IcmpSocketChoice choice) {
  return std::make_unique<LinuxEchoFacilityImpl>(choice);
}

std::unique_ptr<EchoFacility> MakeSystemEchoFacility() { return MakeLinuxEchoFacility(); }

}  // namespace tvl::platform
