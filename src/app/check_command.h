#pragma once

// `ludomar --check=JOGO.jog`: a batch run for authors, with no window, no speech and no key
// to wait for. Loads the game as the program does and prints the checker's findings.

#include <cstdio>
#include <string>

namespace app {

// Checks the game file (a system path) and prints the findings, one a line, in UTF-8 to
// `out`. Returns the exit status: 0 nothing found, 1 findings, 2 the game did not load.
int runCheck(const std::string& systemPath, std::FILE* out);

}  // namespace app
