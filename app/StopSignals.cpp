#include "app/StopSignals.h"

namespace borer {

namespace {

// Written by the handler only; sig_atomic_t is what a handler may write.
volatile std::sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int signal) {
  if (g_stopSignal == 0) g_stopSignal = signal;
  // From now on both signals take their default action: a second one ends
  // the process at once, even while the run is saving.
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGINT, &fallback, nullptr);
  ::sigaction(SIGTERM, &fallback, nullptr);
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

int StopSignals::signal() const { return g_stopSignal; }

}  // namespace borer
