#include "platform/ending_signals.h"

#include <signal.h>

#include <atomic>
#include <csignal>

namespace platform {

namespace {

volatile std::sig_atomic_t g_pending = 0;  // noted, not yet taken
volatile std::sig_atomic_t g_noted = 0;    // the first that came: the program is on its way out
std::atomic<void (*)()> g_cleanup{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free, "read inside a signal handler");

void onEndingSignal(int sig) {
    if (g_noted) {
        if (sig != SIGTERM || g_noted != SIGTERM) return;
        if (void (*cleanup)() = g_cleanup.load()) cleanup();
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    g_noted = sig;
    g_pending = sig;
}

}  // namespace

void watchEndingSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP}) {
        // A signal ignored by whoever started us (nohup) stays ignored.
        struct sigaction inherited {};
        if (sigaction(sig, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
}

int takeEndingSignal() {
    const int sig = g_pending;
    if (sig != 0) g_pending = 0;
    return sig;
}

void forgetEndingSignals() {
    g_pending = 0;
    g_noted = 0;
}

void setFatalSignalCleanup(void (*cleanup)()) { g_cleanup = cleanup; }

}  // namespace platform
