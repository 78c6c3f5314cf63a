// Waiting in the toolkit's tests: events are handled as they come until a condition holds or a
// deadline in real time passes. A pass of the event loop returns at once when nothing is pending,
// so a count of passes says nothing about the time waited.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <chrono>
#include <thread>

namespace tvl::platform::qt {

// Handles events until done() holds or timeout has passed; returns done().
template <class Done>
bool ProcessEventsUntil(Done&& done, std::chrono::milliseconds timeout) {
  const QDeadlineTimer deadline(timeout);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    QCoreApplication::processEvents(
        QEventLoop::AllEvents, static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    // Another process (the X server, the window manager) may still be at work: let it run.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Handles events for the whole of the given time.
inline void ProcessEventsFor(std::chrono::milliseconds time) {
  ProcessEventsUntil([] { return false; }, time);
}

}  // namespace tvl::platform::qt
