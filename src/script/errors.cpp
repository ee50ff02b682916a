#include "script/errors.h"

namespace script {

namespace {

ErrorSink& sink() {
    static ErrorSink s;
    return s;
}

// Marks "the current line" for the sink: the interpreter knows which line that is.
constexpr int kCurrentLine = -1;

}  // namespace

std::vector<std::string>& keptErrors() {
    static std::vector<std::string> kept;
    return kept;
}

void reportError(std::string_view message) { reportErrorAt(kCurrentLine, message); }

void reportErrorAt(int line, std::string_view message) {
    if (sink())
        sink()(line, message);
    else
        keptErrors().emplace_back(message);
}

void setErrorSink(ErrorSink s) { sink() = std::move(s); }

}  // namespace script
