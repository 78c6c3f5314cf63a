// The ticker's timing on the real window toolkit: the main window's own layout (its 100 ms timer
// Timer1, the five lights, the probe's fields), "Enable fast connection ." on, and on every tick
// the real Tick with the real probe run over the system's echo facility. Logs when each tick began
// and whether it ran a probe, then ends the process.
//
//   tvl_tick_bench SECONDS LOGFILE [PAYLOAD]
//
// The payload (default "Bench") tells this program's echo requests apart from the program's own in
// a capture. Sends echo requests to random addresses: run it only inside an isolated network
// namespace (scripts/bench/schedule.sh does).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/frmmain_layout.h"
#include "keepalive/probe.h"
#include "keepalive/ticker.h"
#include "platform/echo.h"
#include "platform/window_thread.h"
#include "support/isolated_network.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TickRecord {
  std::int64_t startNs;
  std::int64_t endNs;
  bool probed;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SECONDS LOGFILE [PAYLOAD]\n", argv[0]);
    return 2;
  }
  // The ticker draws public addresses: only inside an isolated network.
  if (!tvl::test::NetworkIsIsolated()) {
    tvl::test::ReportUnsafe(argv[0]);
    return 2;
  }
  const long ticks = std::strtol(argv[1], nullptr, 10) * 10;
  const std::string logPath = argv[2];
  const std::string payload = argc > 3 ? argv[3] : "Bench";
  auto echo = tvl::platform::MakeSystemEchoFacility();

  return tvl::platform::RunWindowThread(argv[0], [&](tvl::toolkit::Toolkit& toolkit) {
    struct State {
      std::unique_ptr<tvl::toolkit::Form> form;
      tvl::keepalive::KeepAliveFields fields;
      tvl::keepalive::Rnd rnd;
      std::vector<TickRecord> log;
      Clock::time_point origin;
    };
    auto state = std::make_shared<State>();
    state->form = toolkit.CreateForm(tvl::app::MainWindowSpec());
    tvl::toolkit::Form& form = *state->form;
    auto& check1 = form.Get<tvl::toolkit::CheckBox>("Check1");
    check1.SetValue(1);
    form.Get<tvl::toolkit::TextBox>("Text2").SetText(payload);
    const tvl::keepalive::Lights lights = tvl::app::MainWindowLights(form);
    for (auto* light : lights) light->SetBackColour(tvl::keepalive::kLightDark);
    auto fields =
        std::make_shared<tvl::keepalive::ProbeFields>(tvl::app::MainWindowProbeFields(form));
    state->log.reserve(static_cast<std::size_t>(ticks));
    auto& timer = form.Get<tvl::toolkit::Timer>("Timer1");
    timer.SetEnabled(false);
    timer.OnTimer([&toolkit, &echo, state, fields, lights, &check1, ticks, logPath] {
      const auto start = Clock::now();
      bool probed = false;
      tvl::keepalive::Tick(state->fields, state->rnd, check1, lights, [&] {
        probed = true;
        tvl::keepalive::ProbeRun(state->fields.ipaddy, *fields, *echo, toolkit);
      });
      const auto end = Clock::now();
      const auto ns = [&](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t - state->origin).count();
      };
      state->log.push_back({ns(start), ns(end), probed});
      if (static_cast<long>(state->log.size()) < ticks) return;
      std::ofstream out(logPath);
      out << "# start_ns end_ns probed\n";
      for (const TickRecord& r : state->log) {
        out << r.startNs << ' ' << r.endNs << ' ' << (r.probed ? 1 : 0) << '\n';
      }
      out.close();
      toolkit.EndProcess();
    });
    form.Show();
    state->origin = Clock::now();
    timer.SetEnabled(true);
    return std::static_pointer_cast<void>(state);
  });
}
