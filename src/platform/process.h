#pragma once

// Starting other programs.

#include <string>
#include <vector>

namespace platform {

// Starts `argv` (UTF-8) in the current folder and does not wait for it: the program lives on
// by itself (no zombie is left behind). False when it could not be started.
bool launchDetached(const std::vector<std::string>& argv);

}  // namespace platform
