// Runs the echo probe again and again with the system's echo facility, over the main window's own
// probe fields, and prints how often each status line came up. Used by the reliability scripts:
// thousands of runs under LeakSanitizer, and runs without permission for ICMP sockets.
//   probe_driver RUNS TARGET [both|datagram|raw] [INTERVAL_MS]
// With INTERVAL_MS, each run starts that long after the one before (the program's runs are 600 ms
// apart); without, back to back.
// Prints one line per distinct status line ("<count> <line>"), then "boxes <n>" for the message
// boxes shown and "descriptors <before> <after>" for this process's open descriptors after the
// first run and after the last (the facility keeps the socket of the last closed handle for the
// next one, so the count after the first run is the resting count).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "app/frmmain_layout.h"
#include "keepalive/probe.h"
#include "platform/linux/echo_linux.h"
#include "support/fake_toolkit.h"
#include "support/isolated_network.h"

namespace {

long OpenDescriptors() {
  long count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s RUNS TARGET [both|datagram|raw] [INTERVAL_MS]\n", argv[0]);
    return 2;
  }
  const long runs = std::strtol(argv[1], nullptr, 10);
  const std::string target = argv[2];
  const std::string kinds = argc > 3 ? argv[3] : "both";
  const long intervalMs = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 0;
  if (!tvl::test::SafeTarget(target)) {
    tvl::test::ReportUnsafe(argv[0]);
    return 2;
  }
  tvl::platform::IcmpSocketChoice choice;
  choice.datagram = kinds != "raw";
  choice.raw = kinds != "datagram";

  tvl::test::FakeToolkit toolkit;
  auto form = toolkit.CreateForm(tvl::app::MainWindowSpec());
  tvl::keepalive::ProbeFields fields = tvl::app::MainWindowProbeFields(*form);
  tvl::toolkit::TextBox& status = *fields.Text3[0];
  auto echo = tvl::platform::MakeLinuxEchoFacility(choice);

  std::map<std::string, long> lines;
  long before = OpenDescriptors();
  auto due = std::chrono::steady_clock::now();
  for (long i = 0; i < runs; ++i) {
    if (i == 1) before = OpenDescriptors();
    if (intervalMs > 0) {
      std::this_thread::sleep_until(due);
      due += std::chrono::milliseconds(intervalMs);
    }
    status.SetText("");
    tvl::keepalive::ProbeRun(target, fields, *echo, toolkit);
    ++lines[status.Text()];
  }
  const long after = OpenDescriptors();
  for (const auto& [line, count] : lines) std::printf("%ld %s\n", count, line.c_str());
  std::printf("boxes %zu\n", toolkit.boxes.size());
  std::printf("descriptors %ld %ld\n", before, after);
  return 0;
}
