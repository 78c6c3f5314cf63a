#include "identity/names.h"

#include <cstdint>

#include "platform/codepage.h"

namespace tvl::identity {
namespace {

constexpr std::uint32_t kComputerNameBufferSize = 255;
constexpr std::uint32_t kUserNameBufferSize = 15;  // the NUL included: 14 characters at most

}  // namespace

std::optional<std::string> LocalComputerName(platform::SystemInfo& system) {
  std::string buffer(kComputerNameBufferSize, ' ');
  std::uint32_t size = kComputerNameBufferSize;
  system.GetComputerNameA(buffer.data(), &size);  // success shows only as a NUL in the buffer
  const std::u16string wide = platform::AnsiToWide(buffer);
  const auto nul = wide.find(u'\0');
  if (nul == std::u16string::npos) return std::nullopt;
  return platform::WideToUtf8(std::u16string_view(wide).substr(0, nul));
}

std::string LoggedInUserName(platform::SystemInfo& system) {
  std::string buffer(kUserNameBufferSize, ' ');
  std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
  if (system.GetUserNameA(buffer.data(), &size) != 1) return {};
  return platform::WideToUtf8(TrimAtNul(platform::AnsiToWide(buffer)));
}

std::u16string TrimAtNul(std::u16string_view text) {
  // A view need not end in a NUL: measure a terminated copy so the count stops at its end.
  std::u16string terminated(text);
  terminated.resize(static_cast<std::size_t>(platform::lstrlenW(terminated.c_str())));
  return terminated;
}

}  // namespace tvl::identity
