#pragma once

// `ludomar --script`: the script language for authors, from the command line. A script file
// runs in the console as the player runs one, without the greeting, the menu or the goodbye;
// with no file, each line typed runs in the interactive slot, as the host's line does.
//
// Both expect the console and speech to be configured; they start speech and stop it again.

#include <cstdio>
#include <string>

namespace app {

// Runs `systemPath` from its start or from `label` (empty: the start). With `echo`, what the
// run writes to the console is copied there as well, UTF-8 with LF line ends (headless runs,
// where no one sees the screen). Returns the exit status: 0 when the run ended well, else 1,
// with the reason on standard error when the script did not run at all.
int runScriptCommand(const std::string& systemPath, const std::string& label, std::FILE* echo);

// Reads lines and runs each in the interactive slot, until an empty line or Esc (or, headless,
// the end of the key script). With `echo`, each line read and everything written goes there.
int runInteractiveCommand(std::FILE* echo);

}  // namespace app
