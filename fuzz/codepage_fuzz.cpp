// Arbitrary bytes through every text conversion: no crash, no overread, and ANSI text survives
// its round trips unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tvl::platform;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const std::u16string from_ansi = AnsiToWide(bytes);
  if (from_ansi.size() != bytes.size() || WideToAnsi(from_ansi) != bytes) std::abort();
  if (Utf8ToAnsi(AnsiToUtf8(bytes)) != bytes) std::abort();

  const std::u16string from_utf8 = Utf8ToWide(bytes);
  if (Utf8ToWide(WideToUtf8(from_utf8)) != from_utf8) std::abort();
  (void)Utf8ToAnsi(bytes);

  std::u16string units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
  if (WideToAnsi(units).size() > units.size()) std::abort();
  (void)WideToUtf8(units);
  return 0;
}
