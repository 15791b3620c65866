#include "platform/gtk/ForeignThreadSignals.hpp"

#include <csignal>
#include <initializer_list>
#include <ucontext.h>
#include <unistd.h>

namespace platform::gtk {
namespace {

void reroute(int signal, siginfo_t*, void* context) {
    // Restored when the handler returns: the thread blocks the signal for good.
    auto* interrupted = static_cast<ucontext_t*>(context);
    sigaddset(&interrupted->uc_sigmask, signal);
    // Still blocked here (we are in its handler) and blocked by every thread
    // of ours, so it stays pending for the signalfd. kill is async-signal-safe.
    kill(getpid(), signal);
}

} // namespace

void routeHostSignalsToBlockedWatcher() {
    struct sigaction action {};
    action.sa_sigaction = reroute;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) sigaction(signal, &action, nullptr);
}

} // namespace platform::gtk
