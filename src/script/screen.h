#pragma once

// How the language writes to the console: every text it shows is also spoken.

#include <string_view>

namespace script {

// The text and a line end, spoken.
void printLine(std::string_view text);
// The text without a line end, spoken.
void printSpoken(std::string_view text);
// The text without a line end, silent (ESCREVE MUDO).
void printSilent(std::string_view text);
// A line end, silent.
void newLine();

}  // namespace script
