/*
 * Runs one ICMP echo probe for the main window. ProbeRun starts Windows Sockets, sends one echo
 * request to the text in Text1 with Text2's text as payload, writes the status line and the
 * reply's fields into the six Text3 boxes, then stops Sockets. The reply travels through a raw
 * byte buffer: ToBuffer lays out the record and data, the echo facility fills the buffer, and
 * FromBuffer reads them back into the EchoReply.
 */
#include "keepalive/probe.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/codepage.h"
#include "platform/common/echo_reply_record.h"

namespace tvl::keepalive {

namespace {

// ProbeRun shows these in message boxes. A start failure ends the run before any result field is
// written; a cleanup failure is shown after all fields are written.
constexpr std::string_view kStartupFailed =
    "Windows Sockets for 32 bit Windows environments is not successfully responding.";
constexpr std::string_view kCleanupFailed = "Windows Sockets error occurred in Cleanup.";

struct StatusRow {
  std::int32_t code;
  std::string_view text;
};

// EchoStatusText scans this table linearly and stops at the first equal code. -1 is PingAddress's
// own code for a target that inet_addr rejects. Any code not listed gets kUnknownStatus.
constexpr std::array<StatusRow, 28> kStatusTexts{{
    {0, "ip success"},
    {-1, "inet_addr: bad IP format"},
    {11001, "ip buf too_small"},
    {11002, "ip dest net unreachable"},
    {11003, "ip dest host unreachable"},
    {11004, "ip dest prot unreachable"},
    {11005, "ip dest port unreachable"},
    {11006, "ip no resources"},
    {11007, "ip bad option"},
    {11008, "ip hw_error"},
    {11009, "ip packet too_big"},
    {11010, "ip req timed out"},
    {11011, "ip bad req"},
    {11012, "ip bad route"},
    {11013, "ip ttl expired transit"},
    {11014, "ip ttl expired reassem"},
    {11015, "ip param_problem"},
    {11016, "ip source quench"},
    {11017, "ip option too_big"},
    {11018, "ip bad destination"},
    {11019, "ip addr deleted"},
    {11020, "ip spec mtu change"},
    {11021, "ip mtu_change"},
    {11022, "ip unload"},
    {11023, "ip addr added"},
    {11050, "ip general failure"},
    {11255, "ip pending"},
    {500, "ping timeout"},
}};

constexpr std::string_view kUnknownStatus = "unknown  msg returned";

using ReplyBuffer = std::array<std::uint8_t, kEchoReplyBufferSize>;
// The buffer is the record followed by the 250 data bytes, so with 278 bytes the record takes 28.
// Both ToBuffer and FromBuffer place the data at kEchoReplyRecordSize.
static_assert(kEchoReplyBufferSize == platform::kEchoReplyRecordSize + sizeof(EchoReply::Data));

void ToBuffer(const EchoReply& reply, ReplyBuffer& buffer) {
  platform::EncodeEchoReplyRecord(reply, buffer.data());
  std::memcpy(&buffer[platform::kEchoReplyRecordSize], reply.Data.data(), reply.Data.size());
}

void FromBuffer(const ReplyBuffer& buffer, EchoReply& reply) {
  static_cast<platform::EchoReplyRecord&>(reply) = platform::DecodeEchoReplyRecord(buffer.data());
  std::memcpy(reply.Data.data(), &buffer[platform::kEchoReplyRecordSize], reply.Data.size());
}

// A 32-bit field as a signed decimal.
std::string Signed(std::uint32_t field) { return std::to_string(static_cast<std::int32_t>(field)); }

}  // namespace

Status StartSockets(platform::EchoFacility& echo) {
  platform::WSADATA data;
  if (echo.WSAStartup(kWinsockVersion11, &data) != 0) return Failure{std::string(kStartupFailed)};
  return {};
}

Status StopSockets(platform::EchoFacility& echo) {
  if (echo.WSACleanup() != 0) return Failure{std::string(kCleanupFailed)};
  return {};
}

std::int32_t PingAddress(platform::EchoFacility& echo, std::string_view target,
                         std::string_view payload, EchoReply& reply) {
  const std::string address_text = platform::Utf8ToAnsi(target);
  // Unparsable text yields kInaddrNone, which is reported as -1 before any handle is opened, so
  // nothing needs closing.
  const std::uint32_t address = echo.inet_addr(address_text.c_str());
  if (address == platform::kInaddrNone) return -1;

  const platform::HANDLE handle = echo.IcmpCreateFile();
  // Without a handle nothing can be sent: that is a failure, never a success.
  if (handle == 0) return platform::IP_GENERAL_FAILURE;

  const std::string data = platform::Utf8ToAnsi(payload);
  // The length field is 16 bits, so a 70000-byte payload sends only its first 65535 bytes.
  const auto size = static_cast<std::uint16_t>(
      std::min<std::size_t>(data.size(), std::numeric_limits<std::uint16_t>::max()));
  ReplyBuffer buffer{};
  // The reply is written into the buffer first, so any bytes the facility leaves unwritten read
  // back unchanged into reply.
  ToBuffer(reply, buffer);
  echo.IcmpSendEcho(handle, address, data.data(), size, nullptr, buffer.data(),
                    kEchoReplyBufferSize, kEchoTimeoutMs);
  FromBuffer(buffer, reply);
  // The result is the Status field decoded from the buffer, not IcmpSendEcho's return value. The
  // handle is closed only after the result is read.
  const std::int32_t result = reply.Status;
  echo.IcmpCloseHandle(handle);
  return result;
}

// Example: 11010 gives "11010   [ ip req timed out ]", and 42 gives "42   [ unknown  msg returned
// ]".
std::string EchoStatusText(std::int32_t code) {
  std::string_view text = kUnknownStatus;
  for (const StatusRow& row : kStatusTexts) {
    if (row.code == code) {
      text = row.text;
      break;
    }
  }
  std::string line = std::to_string(code);
  line += "   [ ";
  line += text;
  line += " ]";
  return line;
}

void ProbeRun(std::string_view ipaddy, ProbeFields& fields, platform::EchoFacility& echo,
              toolkit::Toolkit& toolkit) {
  fields.Text1.SetText(ipaddy);
  if (const Status started = StartSockets(echo); !started) {
    toolkit.MsgBox(started.Error(), toolkit::vbOKOnly);
    return;
  }
  // Text1 is read back after being set, so the target is whatever text the box then holds.
  const std::string target = fields.Text1.Text();
  const std::string payload = fields.Text2.Text();
  EchoReply reply;
  const std::int32_t status = PingAddress(echo, target, payload, reply);

  fields.Text3[0]->SetText(EchoStatusText(status));
  fields.Text3[1]->SetText(Signed(reply.Address));
  fields.Text3[2]->SetText(Signed(reply.RoundTripTime) + " ms");
  // The data's size is read as one 32-bit field: the reserved word is its high half.
  fields.Text3[3]->SetText(
      Signed(reply.DataSize | static_cast<std::uint32_t>(reply.Reserved) << 16) + " bytes");
  // With no echoed data, Text3[4] keeps its earlier text. Otherwise it shows the bytes up to the
  // first NUL, or all 250 if there is none.
  if (reply.Data[0] != '\0') {
    const auto end = std::find(reply.Data.begin(), reply.Data.end(), '\0');
    fields.Text3[4]->SetText(
        platform::AnsiToUtf8(std::string_view(reply.Data.data(), end - reply.Data.begin())));
  }
  fields.Text3[5]->SetText(Signed(reply.DataPointer));
  if (const Status stopped = StopSockets(echo); !stopped) {
    toolkit.MsgBox(stopped.Error(), toolkit::vbExclamation);
  }
}

}  // namespace tvl::keepalive
