#pragma once

// JSON text read as a value of the language: objects become dictionaries, arrays lists,
// strings strings and whole numbers integers. The text is gathered from a source until its
// brackets and braces close (or the source ends), then evaluated as one expression.

#include <functional>
#include <optional>
#include <string>

#include "script/value.h"

namespace script {

// Gives the next line of the source, or nothing at its end.
using LineSource = std::function<std::optional<std::string>()>;

// Reads one JSON value from the source; reports "Esperava <x> em vez de <y>" or
// "Caractere <c> inesperado" and gives invalid when the text is malformed.
ScriptValue readJson(const LineSource& source);
// The same from a whole text.
ScriptValue parseJsonText(std::string_view text);

}  // namespace script
