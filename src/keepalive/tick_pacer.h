// When the ticker's timer wakes the program. With the main window shown, every 100 ms tick runs as
// it falls due. With the window hidden, nothing a tick does can be seen but its echo request: the
// timer is then armed for the next tick that sends one, and the ticks before it (their addresses
// drawn, the counters moved on, the lights left unpainted) run when it comes, all at once. What
// each tick does and when the ticker would handle it follow the 100 ms timer exactly, its rule for
// a busy thread included: at most one due tick is handled late, the rest are dropped. Whenever the
// window shows, the option changes or the fields are read, the ticks due by then run first, so
// everything stands where 100 ms ticks would have left it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "keepalive/rnd.h"
#include "keepalive/ticker.h"
#include "platform/toolkit.h"

namespace tvl::keepalive {

class TickPacer {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // What the ticker works on. The timer must be enabled with its interval (it runs from the
  // window's creation); the pacer takes its ticks from here on, counted from now.
  struct Parts {
    KeepAliveFields& fields;
    Rnd& rnd;
    const toolkit::CheckBox& Check1;
    Lights lights;
    toolkit::Timer& timer;
    const toolkit::Toolkit& clock;  // the timers' clock
    std::function<void()> probeRun;
  };

  // Starts as for a shown window, the timer ticking at its interval, until it hears that the
  // window is hidden: so the ticks that fall due while the window is made are handed out by the
  // timer itself, late and dropped as they come.
  explicit TickPacer(Parts parts);

  // The timer's tick.
  void OnTimer();
  // The main window was shown (watched) or hidden.
  void SetWatched(bool watched);
  // The value of Check1 has changed (before the change was seen by any tick).
  void OptionChanged();
  // Enables or disables the timer. Enabled anew, it ticks an interval from now, as a timer that
  // was started does; enabling it while it runs changes nothing.
  void SetEnabled(bool enabled);
  // Runs the ticks due by now and paints the lights, so that the fields, the generator and the
  // lights stand where the 100 ms ticks would have left them.
  void CatchUp();
  // The fields, caught up.
  const KeepAliveFields& Fields() {
    CatchUp();
    return parts_.fields;
  }

 private:
  // The option as the next tick sees it.
  bool OptionOn() const;
  // Runs every tick due at or before limit.
  void RunDue(TimePoint limit);
  // Runs one tick that the 100 ms timer handles at `at`.
  void Fire(TimePoint at);
  // Arms the timer for the current mode: the next tick when watched, else the next that probes.
  void Arm();

  Parts parts_;
  std::chrono::steady_clock::duration interval_;
  bool watched_ = true;
  bool optionOn_;                      // the option as the ticks of a hidden window see it
  TimePoint due_;                      // when the 100 ms timer's next tick falls due
  TimePoint freeAt_;                   // when the thread was done with the last tick
  std::optional<TimePoint> armedFor_;  // hidden: the due time of the tick the timer wakes for
  bool armedForWatching_ = true;       // the timer ticks at its interval, as when watched
  bool lightsStale_ = false;           // ticks stepped the lights without painting them
  bool busy_ = false;                  // within a tick (a probe's message box)
};

}  // namespace tvl::keepalive
