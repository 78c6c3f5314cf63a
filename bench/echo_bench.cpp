// The cost of the echo probe: N complete probe runs to 127.0.0.1 (sockets start, PingAddress, the
// result texts, sockets clean-up), as the ticker runs them but without a window.
//
//   tvl_echo_bench N [TARGET]
//
// Ends with status 1 if any run did not come back with "ip success". TARGET defaults to 127.0.0.1
// and must be a loopback address unless the program runs inside an isolated network namespace.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/frmmain_layout.h"
#include "keepalive/probe.h"
#include "platform/linux/echo_linux.h"
#include "support/fake_toolkit.h"
#include "support/isolated_network.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s N [TARGET]\n", argv[0]);
    return 2;
  }
  const long runs = std::strtol(argv[1], nullptr, 10);
  const std::string target = argc > 2 ? argv[2] : "127.0.0.1";
  if (!tvl::test::SafeTarget(target)) {
    tvl::test::ReportUnsafe(argv[0]);
    return 2;
  }
  const auto echo = tvl::platform::MakeSystemEchoFacility();
  // The main window's own fields in memory; the probe's message boxes count as failures.
  tvl::test::FakeToolkit toolkit;
  const auto form = toolkit.CreateForm(tvl::app::MainWindowSpec());
  tvl::keepalive::ProbeFields fields = tvl::app::MainWindowProbeFields(*form);
  tvl::toolkit::TextBox& status = *fields.Text3[0];

  const std::string success = tvl::keepalive::EchoStatusText(0);
  long failed = 0;
  for (long i = 0; i < runs; ++i) {
    status.SetText("");
    tvl::keepalive::ProbeRun(target, fields, *echo, toolkit);
    if (status.Text() != success) ++failed;
  }
  if (std::getenv("TVL_ECHO_BENCH_VERBOSE") != nullptr) {
    auto facility = tvl::platform::MakeLinuxEchoFacility();
    const auto handle = facility->IcmpCreateFile();
    const auto kind = facility->SocketKind(handle);
    std::fprintf(stderr, "socket: %s; last line: %s; %s back: %s\n",
                 !kind                                          ? "none"
                 : *kind == tvl::platform::IcmpSocketKind::kRaw ? "raw"
                                                                : "datagram",
                 status.Text().c_str(), fields.Text3[3]->Text().c_str(),
                 fields.Text3[4]->Text().c_str());
    facility->IcmpCloseHandle(handle);
  }
  for (const auto& box : toolkit.boxes)
    std::fprintf(stderr, "message box: %s\n", box.prompt.c_str());
  if (failed != 0 || !toolkit.boxes.empty()) {
    std::fprintf(stderr, "%ld of %ld runs did not succeed\n", failed, runs);
    return 1;
  }
  return 0;
}
