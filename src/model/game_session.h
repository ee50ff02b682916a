#pragma once

// The game being worked on. Everything that belongs to the open game lives here and only
// here: the record, its comment count, where it is stored and where the editor stands in it.
// The program holds one session; the player, the editor, the game file and the download
// receive it by reference.

#include <memory>
#include <string>

#include "model/game.h"

namespace model {

struct GameSession {
    TJogo jogo;
    // The number of the last non-empty comment line (0..5), kept beside the record as the
    // general data form edits it.
    int nComentarios = 0;
    // The game file's name (code page 1252), relative to `folder`; empty when none is open.
    std::string fileName;
    // The game's folder (system path); empty before one is chosen.
    std::string folder;
    // Where the editor stands: its current place and, inside it, its current slide.
    int currentPlace = 0;
    int currentSlide = 1;

    // A new game: the default general data and model and one place, the cover ("Capa").
    // The file name and folder stay: a new game is made for the file being chosen.
    void newGame();
    // A new place for the editor to fill in; its slides start again at the first.
    std::unique_ptr<TLugar> newPlace();
    // Forgets the game's file and folder, as between two games (the record stays until the
    // next one replaces it).
    void closeFile();
};

}  // namespace model
