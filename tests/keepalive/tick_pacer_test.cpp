#include "keepalive/tick_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/frmmain_layout.h"
#include "support/fake_toolkit.h"

namespace tvl::keepalive {
namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

constexpr TimePoint At(long long ms) { return TimePoint(milliseconds(ms)); }

// One echo request: when it went out (ms on the toolkit's clock) and where to.
struct Request {
  long long ms;
  std::string address;
  bool operator==(const Request&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Request& r) {
  return out << r.ms << " ms " << r.address;
}

// How long the k-th probe run blocks the thread: most replies come at once, some late, some not
// at all (the 500 ms timeout), so that ticks fall due while a probe blocks.
milliseconds ProbeTime(std::size_t k) {
  if (k % 7 == 3) return milliseconds(500);
  if (k % 5 == 1) return milliseconds(130);
  return milliseconds(2);
}

// The main window's Timer1, Check1 and lights on an in-memory toolkit, and the ticker's fields.
struct Window {
  Window()
      : form(toolkit.CreateForm(app::MainWindowSpec())),
        check1(form->Get<toolkit::CheckBox>("Check1")),
        timer(form->Get<test::FakeTimer>("Timer1")),
        lights(app::MainWindowLights(*form)) {
    for (auto* light : lights) light->SetBackColour(kLightDark);
  }

  // The probe run: records the request and blocks for its time.
  void Probe() {
    requests.push_back(
        {std::chrono::duration_cast<milliseconds>(toolkit.now.time_since_epoch()).count(),
         fields.ipaddy});
    toolkit.now += ProbeTime(requests.size());
  }

  // Lets the clock run to ms; counts the timer's ticks (the program's wakes).
  void RunUntil(long long ms) { wakes += timer.RunUntil(toolkit.now, At(ms)); }

  int LitLight() const {
    int lit = 0;
    for (std::size_t i = 0; i < lights.size(); ++i) {
      if (lights[i]->BackColour() == kLightLit) lit = static_cast<int>(i) + 1;
    }
    return lit;
  }

  test::FakeToolkit toolkit;
  std::unique_ptr<toolkit::Form> form;
  toolkit::CheckBox& check1;
  test::FakeTimer& timer;
  Lights lights;
  KeepAliveFields fields;
  Rnd rnd;
  std::vector<Request> requests;
  int wakes = 0;
};

// The 100 ms ticker as the window runs it while shown: every tick of Timer1.
struct Reference : Window {
  Reference() {
    timer.OnTimer([this] { Tick(fields, rnd, check1, lights, [this] { Probe(); }); });
  }
};

// The same window with its ticks paced, shown or hidden as the test says.
struct Paced : Window {
  explicit Paced(bool hidden = true)
      : pacer({fields, rnd, check1, lights, timer, toolkit, [this] { Probe(); }}) {
    timer.OnTimer([this] { pacer.OnTimer(); });
    check1.OnChange([this] { pacer.OptionChanged(); });
    if (hidden) pacer.SetWatched(false);
  }
  TickPacer pacer;
};

void ExpectSameState(Window& paced, TickPacer& pacer, Window& reference) {
  const KeepAliveFields& fields = pacer.Fields();
  EXPECT_EQ(fields.TIME_IP, reference.fields.TIME_IP);
  EXPECT_EQ(fields.ipaddy, reference.fields.ipaddy);
  EXPECT_EQ(fields.delay_loop, reference.fields.delay_loop);
  EXPECT_EQ(fields.master_pause, reference.fields.master_pause);
  EXPECT_EQ(paced.LitLight(), reference.LitLight());
  // The generator stands at the same place: both draw the same next address.
  Rnd a = paced.rnd;
  Rnd b = reference.rnd;
  EXPECT_EQ(DrawAddress(a), DrawAddress(b));
}

TEST(TickPacerTest, HiddenAndShownInTurnsSendsWhatTheTickerSendsWhenItSends) {
  // Four 53-step cycles and more; the window goes to the tray and comes back at odd moments,
  // some within a probe's silent stretch, some while ticks are dropped after a slow probe.
  Reference reference;
  Paced paced;
  reference.check1.SetValue(1);
  paced.check1.SetValue(1);
  constexpr long long kEnd = 5 * 31'800;
  reference.RunUntil(kEnd);

  bool watched = false;
  long long hiddenMs = 0;
  int hiddenWakes = 0;
  std::size_t hiddenRequests = 0;
  for (long long t = 0; t < kEnd;) {
    const long long next = std::min(kEnd, t + (watched ? 4'130 : 17'770));
    const int wakesBefore = paced.wakes;
    const std::size_t requestsBefore = paced.requests.size();
    paced.RunUntil(next);
    if (!watched) {
      hiddenMs += next - t;
      hiddenWakes += paced.wakes - wakesBefore;
      hiddenRequests += paced.requests.size() - requestsBefore;
    }
    t = next;
    watched = !watched;
    paced.pacer.SetWatched(watched);
    if (watched) {
      SCOPED_TRACE("restored at " + std::to_string(t) + " ms");
      // What the shown window shows now is what 100 ms ticks show at this moment.
      Reference upToHere;
      upToHere.check1.SetValue(1);
      upToHere.RunUntil(
          std::chrono::duration_cast<milliseconds>(paced.toolkit.now.time_since_epoch()).count());
      ExpectSameState(paced, paced.pacer, upToHere);
    }
  }
  EXPECT_EQ(paced.requests, reference.requests);
  ASSERT_GT(reference.requests.size(), 4u * 49);
  // Hidden, the program woke for its echo requests alone.
  EXPECT_EQ(hiddenWakes, static_cast<int>(hiddenRequests));
  EXPECT_LT(hiddenWakes, hiddenMs / 500);
  ExpectSameState(paced, paced.pacer, reference);
}

TEST(TickPacerTest, TheOptionTurnedOffAndOnWhileHiddenActsWhenTheTickerWould) {
  struct Switch {
    long long ms;
    std::int16_t value;
  };
  // Off in the middle of a cycle, greyed, on in a silent stretch, off, on.
  const std::vector<Switch> switches{{0, 1},      {9'050, 0},  {20'000, 2},
                                     {31'130, 1}, {61'010, 0}, {64'450, 1}};
  Reference reference;
  Paced paced;
  for (const Switch& s : switches) {
    reference.RunUntil(s.ms);
    reference.check1.SetValue(s.value);
    paced.RunUntil(s.ms);
    paced.check1.SetValue(s.value);
    if (s.value != 1) {
      // With nothing to send, the hidden window's timer waits for nothing.
      EXPECT_FALSE(paced.timer.Due().has_value()) << "at " << s.ms << " ms";
    }
  }
  reference.RunUntil(100'000);
  paced.RunUntil(100'000);
  EXPECT_EQ(paced.requests, reference.requests);
  EXPECT_EQ(paced.wakes, static_cast<int>(paced.requests.size()));
  ExpectSameState(paced, paced.pacer, reference);
}

TEST(TickPacerTest, WithTheOptionOffAHiddenWindowNeverWakesYetCatchesUpWhenShown) {
  Reference reference;
  Paced paced;
  reference.RunUntil(3'600'000);
  paced.RunUntil(3'600'000);
  EXPECT_EQ(paced.wakes, 0);
  paced.pacer.SetWatched(true);
  ExpectSameState(paced, paced.pacer, reference);
  // Shown, it ticks every 100 ms again, on the ticker's own beat.
  reference.RunUntil(3'601'000);
  paced.RunUntil(3'601'000);
  EXPECT_EQ(paced.wakes, 10);
  ExpectSameState(paced, paced.pacer, reference);
}

TEST(TickPacerTest, ALongStopOfTheProcessSendsOneLateRequestAndNoBurst) {
  // The process stands still for a minute (stopped, or the system suspended on a clock that runs
  // on): as Timer1 does, the ticker then hands out one late tick and drops the rest.
  for (long long stopBeforeWake : {1, 250, 450}) {
    SCOPED_TRACE("stopped " + std::to_string(stopBeforeWake) + " ms before its wake");
    Reference reference;
    Paced paced;
    reference.check1.SetValue(1);
    paced.check1.SetValue(1);
    paced.RunUntil(29'500);  // inside the silent stretch of the first cycle
    ASSERT_TRUE(paced.timer.Due().has_value());
    const long long wake =
        std::chrono::duration_cast<milliseconds>(paced.timer.Due()->time_since_epoch()).count();
    const long long stop = wake - stopBeforeWake;
    ASSERT_GE(
        stop,
        std::chrono::duration_cast<milliseconds>(paced.toolkit.now.time_since_epoch()).count());
    paced.RunUntil(stop);
    reference.RunUntil(stop);
    paced.toolkit.now += std::chrono::minutes(1);
    reference.toolkit.now += std::chrono::minutes(1);
    const long long resume = stop + 60'000;
    const std::size_t before = paced.requests.size();
    paced.RunUntil(resume + 20'000);
    reference.RunUntil(resume + 20'000);

    std::vector<Request> after(paced.requests.begin() + static_cast<long>(before),
                               paced.requests.end());
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0].ms, resume);  // the one late request
    for (std::size_t i = 1; i < after.size(); ++i) {
      EXPECT_GE(after[i].ms - after[i - 1].ms, 500) << after[i];
    }
    if (stopBeforeWake < 100) {
      // Stopped after the last tick before its wake: exactly the ticker's own requests.
      EXPECT_EQ(paced.requests, reference.requests);
    }
  }
}

TEST(TickPacerTest, ReadingTheFieldsWhileHiddenBringsThemUpToDate) {
  Reference reference;
  Paced paced;
  reference.check1.SetValue(1);
  paced.check1.SetValue(1);
  paced.RunUntil(5'250);
  reference.RunUntil(5'250);
  // No wake since the 48th tick's echo request; the fields still count the ticks since.
  ExpectSameState(paced, paced.pacer, reference);
  EXPECT_EQ(paced.wakes, 8);
}

TEST(TickPacerTest, AShownWindowTicksEveryTickAsBefore) {
  Reference reference;
  Paced paced;
  paced.pacer.SetWatched(true);
  reference.check1.SetValue(1);
  paced.check1.SetValue(1);
  for (int i = 0; i < 40; ++i) {
    reference.timer.Tick();
    paced.timer.Tick();
    ASSERT_EQ(paced.LitLight(), reference.LitLight());
  }
  EXPECT_EQ(paced.requests.size(), reference.requests.size());
  EXPECT_EQ(paced.fields.ipaddy, reference.fields.ipaddy);
}

TEST(TickPacerTest, TicksDueWhileTheWindowIsMadeComeAsTheTimerHandsThemOut) {
  // The window is made and loads for 450 ms before any event is handled, and goes to the tray at
  // the end of it: as from the 100 ms timer, one late tick, the others dropped.
  Reference reference;
  Paced paced(false);
  reference.check1.SetValue(1);
  paced.check1.SetValue(1);
  reference.toolkit.now = At(450);
  paced.toolkit.now = At(450);
  paced.pacer.SetWatched(false);
  reference.RunUntil(40'000);
  paced.RunUntil(40'000);
  EXPECT_EQ(paced.requests, reference.requests);
  ExpectSameState(paced, paced.pacer, reference);
}

TEST(TicksToNextProbeTest, CountsTheTicksToTheNextProbingStep) {
  struct Case {
    int delay_loop;
    int master_pause;
    int ticks;
  };
  for (const Case& c : std::vector<Case>{
           {0, 0, 6}, {5, 0, 1}, {3, 10, 3}, {5, 48, 1}, {0, 49, 30}, {5, 49, 25}, {5, 52, 7}}) {
    KeepAliveFields fields;
    fields.delay_loop = c.delay_loop;
    fields.master_pause = c.master_pause;
    EXPECT_EQ(TicksToNextProbe(fields), c.ticks) << c.delay_loop << " " << c.master_pause;
    // The ticker's own count agrees.
    Rnd rnd;
    int ticks = 1;
    while (!Advance(fields, rnd, true).probe) ++ticks;
    EXPECT_EQ(ticks, c.ticks);
  }
}

}  // namespace
}  // namespace tvl::keepalive
