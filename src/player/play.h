#pragma once

// Playing a game: the title screen, the loop over places and categories with their
// programs, or the game's own program calling back one place at a time.

#include <string>

#include "model/game_session.h"

namespace player {

// Plays the session's game, loaded and with its folder current.
void play(model::GameSession& session);
// The title screen, which opens a game chosen from the folders under `gamesRoot`, then the
// play of that game. Nothing is played when the choice is given up or the game does not load.
void chooseAndPlay(model::GameSession& session, const std::string& gamesRoot);
// Opens the game as chooseAndPlay does and shows its title page until Enter; false when no
// game was opened.
bool titleScreen(model::GameSession& session, const std::string& gamesRoot);

}  // namespace player
