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

#include "keepalive/probe.h"
#include "platform/linux/echo_linux.h"
#include "support/isolated_network.h"

namespace {

class MemoryTextBox : public tvl::toolkit::TextBox {
 public:
  explicit MemoryTextBox(std::string text = "Text1") : text_(std::move(text)) {}
  std::string_view Name() const override { return "Text"; }
  int Index() const override { return -1; }
  bool Visible() const override { return false; }
  void SetVisible(bool) override {}
  std::string Text() const override { return text_; }
  void SetText(std::string_view text) override { text_ = text; }

 private:
  std::string text_;
};

// Only the probe's two message boxes reach the toolkit; here they count as failures.
class NoWindowToolkit : public tvl::toolkit::Toolkit {
 public:
  std::unique_ptr<tvl::toolkit::Form> CreateForm(const tvl::toolkit::FormSpec&) override {
    return nullptr;
  }
  void DoEvents() override {}
  int MsgBox(std::string_view prompt, int) override {
    std::fprintf(stderr, "message box: %.*s\n", static_cast<int>(prompt.size()), prompt.data());
    ++messages;
    return 1;
  }
  void SetTaskVisible(bool) override {}
  bool TaskVisible() const override { return true; }
  int TwipsPerPixelX() const override { return 15; }
  int TwipsPerPixelY() const override { return 15; }
  void EndProcess() override { std::exit(1); }
  int messages = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s N [TARGET]\n", argv[0]);
    return 2;
  }
  const long runs = std::strtol(argv[1], nullptr, 10);
  const std::string target = argc > 2 ? argv[2] : "127.0.0.1";
  if (!tvl::testing::SafeTarget(target)) {
    tvl::testing::ReportUnsafe(argv[0]);
    return 2;
  }
  const auto echo = tvl::platform::MakeSystemEchoFacility();
  NoWindowToolkit toolkit;
  MemoryTextBox text1, text2, results[6];
  tvl::keepalive::ProbeFields fields{
      text1, text2, {&results[0], &results[1], &results[2], &results[3], &results[4], &results[5]}};

  const std::string success = tvl::keepalive::EchoStatusText(0);
  long failed = 0;
  for (long i = 0; i < runs; ++i) {
    results[0].SetText("");
    tvl::keepalive::ProbeRun(target, fields, *echo, toolkit);
    if (results[0].Text() != success) ++failed;
  }
  if (std::getenv("TVL_ECHO_BENCH_VERBOSE") != nullptr) {
    auto facility = tvl::platform::MakeLinuxEchoFacility();
    const auto handle = facility->IcmpCreateFile();
    const auto kind = facility->SocketKind(handle);
    std::fprintf(stderr, "socket: %s; last line: %s; %s back: %s\n",
                 !kind                                          ? "none"
                 : *kind == tvl::platform::IcmpSocketKind::kRaw ? "raw"
                                                                : "datagram",
                 results[0].Text().c_str(), results[3].Text().c_str(), results[4].Text().c_str());
    facility->IcmpCloseHandle(handle);
  }
  if (failed != 0 || toolkit.messages != 0) {
    std::fprintf(stderr, "%ld of %ld runs did not succeed\n", failed, runs);
    return 1;
  }
  return 0;
}
