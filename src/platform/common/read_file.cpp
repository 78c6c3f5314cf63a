// Reading a whole small file through the system's InputFile, the same on every system.
#include "platform/files.h"

namespace tvl::platform {

std::optional<std::vector<std::uint8_t>> ReadFileUpTo(std::string_view path, std::size_t limit) {
  std::optional<InputFile> in = InputFile::Open(path);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  char buffer[65536];
  while (bytes.size() <= limit) {
    const std::size_t got = in->Read(buffer);
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  if (bytes.size() > limit) return std::nullopt;
  return bytes;
}

}  // namespace tvl::platform
