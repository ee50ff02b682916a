#pragma once

// Starting other programs.

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Starts `argv` (UTF-8) in the current folder and does not wait for it: the program lives on
// by itself (no zombie is left behind). False when it could not be started.
bool launchDetached(const std::vector<std::string>& argv);

// Starts `argv` (UTF-8) in the current folder to be waited for. It gets no terminal: its
// input, output and errors go to /dev/null, so it can neither steal our keys nor write over
// our screen. The process id, or nothing when it could not be started.
std::optional<int> launchProcess(const std::vector<std::string>& argv);
// Waits up to `timeoutMs` of real time (0: only looks) for a process from launchProcess to
// end; true once it has ended, and then it is gone.
bool waitForProcess(int pid, int timeoutMs);
// Gives up waiting for a process that may still run: it lives on by itself, and is reaped
// when it ends.
void releaseProcess(int pid);

}  // namespace platform
