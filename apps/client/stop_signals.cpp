#include "stop_signals.h"

#include <csignal>

namespace stopsignals {
namespace {

volatile std::sig_atomic_t g_signal = 0;

extern "C" void OnStopSignal(int signal) {
    g_signal = signal;
    std::signal(SIGINT, SIG_DFL);  // a second one stops the process the usual way
    std::signal(SIGTERM, SIG_DFL);
}

}  // namespace

void Install() {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
}

int Requested() { return g_signal; }

}  // namespace stopsignals
