#pragma once

// Playing a game: the title screen, the loop over places and categories with their
// programs, or the game's own program calling back one place at a time.

#include <string>
#include <string_view>

namespace player {

// Plays the game in memory; `direct` skips the title screen and the game choice.
void play(bool direct);
bool titleScreen();
// The built-in loop from place `start`; `shuffle` shuffles the categories.
void playLoop(int start, bool shuffle);
// The game program's remote routine: plays the named place and gives "$OK$", "$ERRO$",
// "$ESC$" or "$FIM$".
std::string playOnePlace(const std::string& target);
// The place a target text leads to, or -1.
int resolveTarget(std::string_view text);

}  // namespace player
