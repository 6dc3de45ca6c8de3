#include "app/cli/StopSignals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace borer {

namespace {

// Set by the handler only. A lock-free atomic is safe in a handler, and two
// signals handled at once on two threads still agree on which came first.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void Fallback(int signal) {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

void OnStopSignal(int signal) {
  int none = 0;
  if (!g_stopSignal.compare_exchange_strong(none, signal)) {
    // A second request: end now, the way the signal would have ended us.
    Fallback(signal);
    ::kill(::getpid(), signal);
    return;
  }
  // From now on both signals take their default action: a second one ends
  // the process at once, even while the run is saving.
  Fallback(SIGINT);
  Fallback(SIGTERM);
}

}  // namespace

StopSignals::StopSignals() {
  g_stopSignal = 0;
  struct sigaction action{};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted calls restart: the run notices the note at its next frame.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, &previousInt_);
  ::sigaction(SIGTERM, &action, &previousTerm_);
}

StopSignals::~StopSignals() {
  ::sigaction(SIGINT, &previousInt_, nullptr);
  ::sigaction(SIGTERM, &previousTerm_, nullptr);
}

int StopSignals::signal() const { return g_stopSignal.load(); }

}  // namespace borer
