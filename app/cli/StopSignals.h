#pragma once
// SIGINT and SIGTERM as a request to stop: the first one is noted, so a run
// can end at its next frame boundary, save and report; a second one ends the
// process at once, the way the signal would have without us.
//
//   StopSignals stop;                 // handlers installed
//   while (... && !stop.requested()) Step();
//   if (stop.requested()) return ExitCodeForSignal(stop.signal());
//
// The note is process-wide by nature (a signal handler reaches nothing
// else), so one StopSignals lives at a time; the previous handlers come back
// when it is destroyed.
#include <signal.h>

namespace borer {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  /// True once SIGINT or SIGTERM has arrived.
  bool requested() const { return signal() != 0; }
  /// The first signal that arrived (SIGINT or SIGTERM), 0 for none.
  int signal() const;

 private:
  struct sigaction previousInt_{};
  struct sigaction previousTerm_{};
};

}  // namespace borer
