#pragma once

// The program's start, its main menu and its end.

#include <string>

#include "app/settings.h"
#include "model/game_session.h"

namespace app {

struct ProgramState {
    ProgramSettings settings;
    model::GameSession session;  // the game being played or edited
};

// Reads the settings, starts speech, greets and moves to the games root.
void startUp(ProgramState& program);
// "Jogar, Criar, Editar ou Baixar?" until Esc.
void mainMenu(ProgramState& program);
// Plays the game named on the command line (a system path). False when it could not be
// played: the program then ends at once, without its goodbye.
bool playFromCommandLine(ProgramState& program, const std::string& systemPath);
// Says goodbye, waits a second, stops speech and leaves the window quiet; the program then
// returns from app::run, which closes it.
void shutDown(ProgramState& program);

inline constexpr const char* kVersion = "4.3";
inline constexpr const char* kWindowTitle = "Ludomar";

}  // namespace app
