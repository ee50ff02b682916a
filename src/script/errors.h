#pragma once

// Where the language's messages go. Values, expressions, the symbol table and the scanner
// report here without knowing who prints: the interpreter installs the sink that adds the
// script name and line, speaks the message and honours its switch for error output; the
// structure check installs one that gathers them. Until a sink is installed (unit tests of
// the lower layers) messages are kept in a list.

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace script {

// Who reports a message. The language's own messages obey the switch for error output; the
// scanner's are said even with it off, under a header of their own.
enum class MessageOrigin : uint8_t { Language, Scanner };

// Receives every message with its origin. A routine that takes (line, message) alone is a
// sink too, and gets both kinds alike.
class ErrorSink {
public:
    using Receiver = std::function<void(int line, std::string_view message, MessageOrigin origin)>;

    ErrorSink() = default;
    template <typename F>
        requires(!std::same_as<std::remove_cvref_t<F>, ErrorSink> &&
                 std::invocable<F&, int, std::string_view, MessageOrigin>)
    ErrorSink(F receiver) : m_receive(std::move(receiver)) {}
    template <typename F>
        requires(std::invocable<F&, int, std::string_view> && !std::invocable<F&, int, std::string_view, MessageOrigin>)
    ErrorSink(F receiver)
        : m_receive([r = std::move(receiver)](int line, std::string_view message, MessageOrigin) mutable {
              r(line, message);
          }) {}

    explicit operator bool() const { return static_cast<bool>(m_receive); }
    void operator()(int line, std::string_view message, MessageOrigin origin) const { m_receive(line, message, origin); }

private:
    Receiver m_receive;
};

// Reports `message` at the current line of the running script.
void reportError(std::string_view message);
// Reports at a given line; line 0 prints the message alone, without the header.
void reportErrorAt(int line, std::string_view message);
// A scanner message met on the scanner's line `line`.
void reportScannerMessage(int line, std::string_view message);

// Installs the sink and gives back the one it replaces; an empty one brings back the default
// list.
ErrorSink setErrorSink(ErrorSink sink);
// The messages the default sink kept, oldest first, and a way to empty it (tests).
std::vector<std::string>& keptErrors();

}  // namespace script
