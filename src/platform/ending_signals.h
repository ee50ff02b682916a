#pragma once

// The signals that ask the program to end: SIGTERM (the system or a user asks) and SIGHUP (the
// terminal or the ssh link is gone). Their handler only notes the signal; the console's waits
// see it and end the program in order, so that unsaved work is kept, the terminal is given
// back and the run's files are written. A second SIGTERM after a first ends the program at
// once, as a fatal signal does (after the fatal-signal cleanup): the way out of a program
// that no longer reaches its waits. Anything else that follows changes nothing: a hang-up
// comes twice (the kernel's, and the shell's or timeout's passed on), and a SIGTERM after it
// (the session closing) must not cut short what the first end is saving.

namespace platform {

// Installs the handlers; later calls do nothing.
void watchEndingSignals();
// The signal noted and not yet taken (SIGTERM or SIGHUP), or 0; taking it clears it.
int takeEndingSignal();
// Forgets the signals that came, as if none had (tests that raise them, one after another).
void forgetEndingSignals();
// What a signal that ends the program at once must put back first (the terminal). It runs
// inside a signal handler, so only async-signal-safe calls. Null to remove.
void setFatalSignalCleanup(void (*cleanup)());

}  // namespace platform
