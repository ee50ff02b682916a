#pragma once

// Small pieces every command routine uses.

#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "script/compile.h"
#include "script/interp.h"
#include "script/lex.h"

namespace script {

// Our sources are UTF-8; the program's texts are code page 1252.
inline std::string msg(std::string_view utf8) { return base::cp1252(utf8); }

inline const TokenRec& tok() { return tokenRec(); }
inline ScriptSlot& currentSlot() { return slot(interp().currentSlot); }
inline bool isAmpersand() { return tokenRec().kind() == TK_AMPERSAND; }
inline bool atLineEnd() { return tokenRec().kind() == TK_EOL; }

// The texts FALA and SOLETRA say: expressions joined by one blank where commas separate them,
// and whether a final "&" asked not to wait. Nothing, after reporting `invalid`, when an
// expression is invalid.
struct SpokenItems {
    std::string text;
    bool wait = true;
};
std::optional<SpokenItems> readSpokenItems(std::string_view invalid);

// The command word the line began with (the scanner marked it).
std::string commandWord();
// Refuses a command this version does not carry: says so and fails the line.
bool notAvailable();

}  // namespace script
