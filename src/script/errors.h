#pragma once

// Where the language's messages go. Values, expressions and the symbol table report through
// reportError without knowing who prints: the interpreter installs the sink that adds the
// script name and line, speaks the message and honours its switch for error output. Until
// a sink is installed (unit tests of the lower layers) messages are kept in a list.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace script {

using ErrorSink = std::function<void(int line, std::string_view message)>;

// Reports `message` at the current line of the running script.
void reportError(std::string_view message);
// Reports at a given line; line 0 prints the message alone, without the header.
void reportErrorAt(int line, std::string_view message);

// Installs the sink; an empty one brings back the default list.
void setErrorSink(ErrorSink sink);
// The messages the default sink kept, oldest first, and a way to empty it (tests).
std::vector<std::string>& keptErrors();

}  // namespace script
