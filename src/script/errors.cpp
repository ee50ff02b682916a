#include "script/errors.h"

namespace script {

namespace {

ErrorSink& sink() {
    static ErrorSink s;
    return s;
}

// Marks "the current line" for the sink: the interpreter knows which line that is.
constexpr int kCurrentLine = -1;

void deliver(int line, std::string_view message, MessageOrigin origin) {
    if (sink())
        sink()(line, message, origin);
    else
        keptErrors().emplace_back(message);
}

}  // namespace

std::vector<std::string>& keptErrors() {
    static std::vector<std::string> kept;
    return kept;
}

void reportError(std::string_view message) { reportErrorAt(kCurrentLine, message); }

void reportErrorAt(int line, std::string_view message) { deliver(line, message, MessageOrigin::Language); }

void reportScannerMessage(int line, std::string_view message) { deliver(line, message, MessageOrigin::Scanner); }

ErrorSink setErrorSink(ErrorSink s) { return std::exchange(sink(), std::move(s)); }

}  // namespace script
