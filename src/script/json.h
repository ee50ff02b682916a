#pragma once

// JSON text read as a value of the language: objects become dictionaries, arrays lists,
// strings strings and whole numbers integers. The text is gathered from a source until its
// brackets and braces close (or the source ends), then evaluated as one expression.
//
// Where JSON and the language differ:
// - true and false are the integers 1 and 0, null is undefined;
// - a number with a fraction or an exponent, or too large for 32 bits, keeps its text as a
//   string;
// - strings take JSON's escapes (\uXXXX gives the code page 1252 character, '?' when it has
//   none); an unknown escape keeps its backslash; single quotes delimit strings too, and a
//   doubled quote inside a string is one quote, so the text form of a dictionary reads back;
// - only JSON's own tokens are evaluated: a name of the language in the text is refused,
//   never called; nesting deeper than 128 is refused.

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
