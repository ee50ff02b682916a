#pragma once

// `ludomar --playtest=N JOGO.jog [--seed=S]`: plays the game N times with nobody at the keys
// and tells the author, in Portuguese, what a player could run into: targets that lead
// nowhere, places no play reached, plays that go round for ever, program errors, and the
// range of scores at the end. A batch run: no window, no sound, no wait for a key.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace app {

// Plays the game file (a system path) `plays` times and prints the findings, one a line, in
// UTF-8 to `out`, then the summary. Without `seed` one is taken from the clock and printed,
// so the run can be replayed. Returns the exit status: 0 nothing wrong, 1 findings, 2 the
// game could not be loaded.
int runPlaytest(const std::string& systemPath, int plays, std::optional<uint64_t> seed, std::FILE* out);

}  // namespace app
