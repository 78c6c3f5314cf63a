/*
 * Writes command output to stdout and errors to stderr.
 */
#include <cstdio>

#include "platform/command_output.h"

namespace tvl::platform {

bool ShowCommandOutput(std::string_view out, std::string_view err) {
  const bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
  std::fwrite(err.data(), 1, err.size(), stderr);
  // Only stdout's write and flush decide success; stderr failures are ignored.
  return std::fflush(stdout) == 0 && written;
}

}  // namespace tvl::platform
