#pragma once

// The ".jog" game file: an INI-like text in code page 1252 with CR LF line ends. The reader
// is strict (a key its section does not know stops the load at that line); the writer
// writes sections and keys in one fixed order.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"
#include "model/game.h"

namespace storage {

// Larger files are refused before they are read: no real game comes near this.
constexpr int64_t kMaxGameFileBytes = int64_t(128) << 20;
// Values are cut to this many characters, as games have always been read.
constexpr size_t kMaxValueLength = 999;

struct LoadError {
    int line = 0;          // 1-based; 0 when the file could not be opened or read
    std::string content;   // the offending line, code page 1252, without its line end
    std::string reason;    // for logs and the game checker, in Portuguese
    bool missingPlace = false;  // a slide of a place that does not exist
};

// Reads the file (system path) into `game` section by section, as loading always has:
// sections the file lacks keep what they held, and what was read before an error stays.
// Sets model::nComentarios() after each general section. Silent.
base::Expected<void, LoadError> readGameFile(const std::string& systemPath, model::TJogo& game);

// The same for the file's bytes already in memory (code page 1252 or UTF-8, as a file).
base::Expected<void, LoadError> readGameText(std::string_view bytes, model::TJogo& game);

// The whole file as the writer writes it: code page 1252, CR LF.
std::string writeGameText(const model::TJogo& game);

// platform::writeFileAtomically, answering with the error (none when the file was replaced).
std::error_code writeFileAtomically(const std::string& systemPath, const std::string& bytes);

// The current game file name (code page 1252), relative to the current folder, which is the
// game's folder while a game is open.
std::string& gameFileName();

// Reads the named game into model::jogo(); on failure says why (the line and its content),
// waits for Enter and returns false.
bool loadGame(const std::string& name);
// Writes model::jogo() to gameFileName(); says "Arquivo gravado" or the write error.
bool saveGame();
// Asks for a new file name (".jog" added when missing), then saveGame().
bool saveGameAs();

}  // namespace storage
