// SPDX-License-Identifier: MIT
// Loaded into lolex by the interrupt tests (LD_PRELOAD): installs a SIGUSR1
// handler without SA_RESTART, so that the signal makes a blocking read or
// write fail with EINTR, as a handler of a library or a debugger can.
// At exit it says on standard error how many signals arrived.
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

volatile sig_atomic_t signals_seen = 0;

void on_signal(int) { signals_seen = signals_seen + 1; }

struct Install {
    Install() {
        struct sigaction action {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: interrupted calls fail with EINTR
        sigaction(SIGUSR1, &action, nullptr);
    }
    ~Install() {
        char line[64];
        int n = std::snprintf(line, sizeof line, "signals: %d\n", static_cast<int>(signals_seen));
        if (n > 0) (void)!::write(2, line, static_cast<size_t>(n));
    }
} install;

}  // namespace
