#include "keepalive/tick_pacer.h"

#include <algorithm>

namespace tvl::keepalive {

namespace {

// Holds busy while a tick or a catch-up runs.
class BusyScope {
 public:
  explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyScope() { busy_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
};

}  // namespace

TickPacer::TickPacer(Parts parts)
    : parts_(std::move(parts)),
      interval_(std::chrono::milliseconds(parts_.timer.Interval())),
      optionOn_(parts_.Check1.Value() == 1),
      due_(parts_.clock.Now() + interval_),
      freeAt_(parts_.clock.Now()) {}

bool TickPacer::OptionOn() const {
  // Only the value 1 counts as on. A shown window's ticks look at the check box itself.
  return watched_ ? parts_.Check1.Value() == 1 : optionOn_;
}

void TickPacer::OnTimer() {
  // A probe's message box runs a nested event loop; no further tick runs until it is dismissed,
  // so boxes never stack up.
  if (busy_) return;
  {
    const BusyScope scope(busy_);
    const TimePoint now = parts_.clock.Now();
    if (watched_) {
      Fire(now);
    } else {
      // The wake for the tick it was armed for, which runs even if the timer came a little early.
      RunDue(std::max(now, armedFor_.value_or(now)));
    }
  }
  // The window may have been shown or hidden meanwhile (from a message box's event loop).
  if (!watched_ || !armedForWatching_) Arm();
}

void TickPacer::RunDue(TimePoint limit) {
  while (due_ <= limit) {
    // A tick that probes is handled now, late if the wake was late (the process was stopped): the
    // 100 ms timer then drops the ticks due meanwhile. The ticks in between sent nothing and count
    // as handled on time: the timer was left to sleep through them on purpose.
    const bool probes = OptionOn() && TicksToNextProbe(parts_.fields) == 1;
    TimePoint at = std::max(due_, freeAt_);
    if (probes) at = std::max(at, parts_.clock.Now());
    Fire(at);
  }
}

void TickPacer::Fire(TimePoint at) {
  const TickOutcome outcome = Advance(parts_.fields, parts_.rnd, OptionOn());
  // The timer's next due time, as it counts it when it hands out this tick: one interval on, or,
  // when that has passed already, one interval after now.
  due_ += interval_;
  if (due_ < at) due_ = at + interval_;
  freeAt_ = at;
  if (outcome.lightStep) {
    if (watched_) {
      PaintLights(parts_.lights, parts_.fields.TIME_IP);
    } else {
      lightsStale_ = true;
    }
  }
  if (outcome.probe) {
    parts_.probeRun();
    freeAt_ = std::max(at, parts_.clock.Now());
  }
}

void TickPacer::Arm() {
  if (!parts_.timer.Enabled()) return;
  const TimePoint now = parts_.clock.Now();
  const auto after = [&](TimePoint due) {
    return std::chrono::ceil<std::chrono::milliseconds>(
        std::max(due - now, std::chrono::steady_clock::duration::zero()));
  };
  if (watched_) {
    if (lightsStale_ && parts_.fields.TIME_IP > 0)
      PaintLights(parts_.lights, parts_.fields.TIME_IP);
    lightsStale_ = false;
    armedFor_.reset();
    parts_.timer.SetNextTick(after(due_));
    armedForWatching_ = true;
    return;
  }
  armedForWatching_ = false;
  if (!optionOn_) {
    // Nothing to send: no wake until something changes.
    armedFor_.reset();
    parts_.timer.SetNextTick(std::nullopt);
    return;
  }
  // The quiet ticks before the one that probes come as the timer would hand them out: one that
  // fell due while a probe blocked comes late, and those after it count from then.
  TimePoint due = due_;
  TimePoint free = freeAt_;
  for (int quiet = TicksToNextProbe(parts_.fields) - 1; quiet > 0; --quiet) {
    const TimePoint at = std::max(due, free);
    free = at;
    due += interval_;
    if (due < at) due = at + interval_;
  }
  armedFor_ = due;
  parts_.timer.SetNextTick(after(due));
}

void TickPacer::CatchUp() {
  if (busy_ || !parts_.timer.Enabled()) return;
  if (!watched_) {
    const BusyScope scope(busy_);
    RunDue(parts_.clock.Now());
  }
  if (lightsStale_ && parts_.fields.TIME_IP > 0) PaintLights(parts_.lights, parts_.fields.TIME_IP);
  lightsStale_ = false;
  if (!watched_) Arm();
}

void TickPacer::SetWatched(bool watched) {
  if (watched == watched_) return;
  if (busy_) {
    // Within a tick: the tick's end arms the timer for the new mode.
    watched_ = watched;
    if (!watched) optionOn_ = parts_.Check1.Value() == 1;
    return;
  }
  if (watched) {
    CatchUp();
  } else if (parts_.timer.Enabled() && due_ <= parts_.clock.Now()) {
    // Shown, the timer itself handed out the ticks: one that is due now finds the thread busy (the
    // load sequence, say) and comes late, as the timer would hand it out, and drops the rest.
    const BusyScope scope(busy_);
    Fire(parts_.clock.Now());
  }
  watched_ = watched;
  if (!watched) optionOn_ = parts_.Check1.Value() == 1;
  Arm();
}

void TickPacer::OptionChanged() {
  // The ticks due before the change saw the old value.
  if (!watched_) CatchUp();
  optionOn_ = parts_.Check1.Value() == 1;
  if (!watched_ && !busy_) Arm();
}

void TickPacer::SetEnabled(bool enabled) {
  if (enabled == parts_.timer.Enabled()) return;
  parts_.timer.SetEnabled(enabled);
  if (!enabled) return;
  const TimePoint now = parts_.clock.Now();
  due_ = now + interval_;
  freeAt_ = now;
  armedForWatching_ = true;
  if (!watched_) Arm();
}

}  // namespace tvl::keepalive
