#pragma once

namespace app {

// The whole program: parses the command line, sets up the clock, the configuration, the
// sound and the console, and runs. Returns the process's exit status.
int run(int argc, char** argv);

}  // namespace app
