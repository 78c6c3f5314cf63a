// Micro-benchmarks of the keep-alive engine and the settings reader, over the main window made by
// the in-memory toolkit.
#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <string>

#include "app/frmmain_layout.h"
#include "keepalive/probe.h"
#include "keepalive/rnd.h"
#include "keepalive/ticker.h"
#include "settings/value_reader.h"
#include "support/fake_toolkit.h"

namespace {

using namespace tvl;

// One tick of the ticker; the probe run is counted, not run (its cost is the echo benchmark's).
void BM_Tick(benchmark::State& state) {
  test::FakeToolkit toolkit;
  const auto form = toolkit.CreateForm(app::MainWindowSpec());
  auto& check1 = form->Get<toolkit::CheckBox>("Check1");
  check1.SetValue(static_cast<std::int16_t>(state.range(0)));
  const keepalive::Lights row = app::MainWindowLights(*form);
  keepalive::KeepAliveFields fields;
  keepalive::Rnd rnd;
  long probes = 0;
  const std::function<void()> probeRun = [&probes] { ++probes; };
  for (auto _ : state) {
    keepalive::Tick(fields, rnd, check1, row, probeRun);
    benchmark::DoNotOptimize(fields.ipaddy.data());
  }
  benchmark::DoNotOptimize(probes);
}
BENCHMARK(BM_Tick)->Arg(1)->Arg(0)->ArgName("Check1");

void BM_DrawAddress(benchmark::State& state) {
  keepalive::Rnd rnd;
  for (auto _ : state) {
    std::string address = keepalive::DrawAddress(rnd);
    benchmark::DoNotOptimize(address.data());
  }
}
BENCHMARK(BM_DrawAddress);

// The first row of the table, a middle one, and a code that is in none (the longest search).
void BM_EchoStatusText(benchmark::State& state) {
  const auto code = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    std::string line = keepalive::EchoStatusText(code);
    benchmark::DoNotOptimize(line.data());
  }
}
BENCHMARK(BM_EchoStatusText)->Arg(0)->Arg(11010)->Arg(1);

class MemorySource : public settings::ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t Read(std::span<char> buffer) override {
    const std::size_t n = std::min(buffer.size(), bytes_.size() - at_);
    std::memcpy(buffer.data(), bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// The whole of a typical settings file, value by value, as the load sequence reads it.
void BM_ValueReaderSettingsFile(benchmark::State& state) {
  constexpr std::string_view kFile = " 0 \r\n 1 \r\n1\r\n1\r\n";
  for (auto _ : state) {
    MemorySource source(kFile);
    settings::ValueReader reader(&source);
    std::optional<std::string> holder;
    int values = 0;
    while (reader.ReadInto(holder)) ++values;
    benchmark::DoNotOptimize(values);
    benchmark::DoNotOptimize(holder);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kFile.size()));
}
BENCHMARK(BM_ValueReaderSettingsFile);

}  // namespace

BENCHMARK_MAIN();
