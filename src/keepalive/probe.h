// The echo probe: one ICMP echo request to the drawn address, its status line and reply values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/common/echo_reply_record.h"
#include "platform/echo.h"
#include "platform/toolkit.h"

namespace tvl::keepalive {

// The reply as the probe holds it: the record at the start of the 278-byte buffer that the echo
// facility fills, and the echoed data behind it.
struct EchoReply : platform::EchoReplyRecord {
  std::array<char, 250> Data{};  // ANSI characters
};

constexpr std::uint32_t kEchoReplyBufferSize = 278;
constexpr std::uint32_t kEchoTimeoutMs = 500;
constexpr std::uint16_t kWinsockVersion11 = 257;

// Windows Sockets 1.1 for one probe run, and its end; a failure carries the message shown.
Status StartSockets(platform::EchoFacility& echo);
Status StopSockets(platform::EchoFacility& echo);

// Sends one echo request to target carrying payload; fills reply and returns the status: -1 for a
// target that is not an address, 11050 when no echo handle could be opened.
[[nodiscard]] std::int32_t PingAddress(platform::EchoFacility& echo, std::string_view target,
                                       std::string_view payload, EchoReply& reply);

// "<code>   [ <text> ]"
std::string EchoStatusText(std::int32_t code);

// The probe's fields of the main window.
struct ProbeFields {
  toolkit::TextBox& Text1;
  toolkit::TextBox& Text2;
  std::array<toolkit::TextBox*, 6> Text3;
};

// One probe run to ipaddy, writing its results into the fields.
void ProbeRun(std::string_view ipaddy, ProbeFields& fields, platform::EchoFacility& echo,
              toolkit::Toolkit& toolkit);

}  // namespace tvl::keepalive
