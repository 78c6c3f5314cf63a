// A guard for the tools that send echo requests to an address of their caller's choosing (or to
// drawn ones): outside the loopback range they run only where the network has no way out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/common/inet_address.h"

namespace tvl::test {

// True when this process's network has no way out: only the loopback and the test harness's tun
// device exist (a network namespace of the test's own).
inline bool NetworkIsIsolated() {
  std::ifstream devices("/proc/net/dev");
  std::string line;
  int lines = 0;
  while (std::getline(devices, line)) {
    if (++lines <= 2) continue;  // two heading lines
    const auto colon = line.find(':');
    if (colon == std::string::npos) return false;
    std::string name = line.substr(0, colon);
    name.erase(0, name.find_first_not_of(' '));
    if (name != "lo" && name != "d0") return false;
  }
  return lines > 2;
}

// True when echo requests to target stay on this machine: a target in 127.0.0.0/8 (or one that is
// no address at all, so that nothing is sent), or any target inside an isolated network.
inline bool SafeTarget(const std::string& target) {
  // The echo facility's own reading of the text, every dotted form ("8.8" too).
  const std::uint32_t address = platform::ParseInetAddress(target.c_str());
  if (address == 0xFFFFFFFFu) return true;
  return (address & 0xFFu) == 127 || NetworkIsIsolated();  // the first octet is the lowest byte
}

// Prints why program refuses to send.
inline void ReportUnsafe(const char* program) {
  std::fprintf(stderr,
               "%s: echo requests to that address may leave this machine; send to 127.0.0.0/8, "
               "or run inside an isolated network namespace (tests/e2e/lib.sh makes one)\n",
               program);
}

}  // namespace tvl::test
