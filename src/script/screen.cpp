/*
 * Routes the language's output to the console: printLine and printSpoken speak the text, while
 * printSilent and newLine only write it.
 */
#include "script/screen.h"

#include "console/console.h"
#include "console/speech.h"

namespace script {

void printLine(std::string_view text) { console::speakLine(text); }

void printSpoken(std::string_view text) { console::speakAndWrite(text); }

void printSilent(std::string_view text) { console::write(text); }

void newLine() { console::write("\r\n"); }

}  // namespace script
