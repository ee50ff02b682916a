/*
 * Checks that key scripts and raw terminal bytes both become the same kind of input events.
 * describe() turns an event list into one compact string, so each expected result reads as a
 * single line. parse() wraps parseKeyScript and flattens each scripted key, with any wait before
 * it, into one such string. The script cases cover typed text, named keys with modifiers, doubled
 * braces, mouse and wheel names, chords, and merged waits. They also check that errors name the
 * faulty line. The terminal cases feed byte strings to decodeTerminalInput and check what is
 * consumed and what stays buffered for the next call.
 */
#include "platform/key_script.h"

#include <gtest/gtest.h>

#include "platform/tty_backend.h"

using namespace platform;
using Type = InputEvent::Type;

namespace {

// A compact picture of events: "d:Left/C" is key down of Left with Ctrl, "c:13" a character,
// "~120" after a key down: it came after an Esc and types 120 by itself.
std::string describe(const std::vector<InputEvent>& events) {
    std::string out;
    for (const auto& e : events) {
        // Events are joined by single spaces, so "d:Enter c:13 u:Enter" is three events for one
        // key press.
        if (!out.empty()) out += ' ';
        std::string m;
        // Modifier letters are gathered first in the fixed order C, A, S, so Ctrl+Alt always
        // prints as "CA" however the script spelt it.
        if (e.modifiers & mods::kCtrl) m += 'C';
        if (e.modifiers & mods::kAlt) m += 'A';
        if (e.modifiers & mods::kShift) m += 'S';
        switch (e.type) {
            case Type::KeyDown: out += "d:"; break;
            case Type::KeyUp: out += "u:"; break;
            // Char, mouse, wheel and other events continue straight to the next event, so only
            // KeyDown and KeyUp reach the key name, symbol, modifier and escape suffixes below.
            case Type::Char: out += "c:" + std::to_string(e.byte) + (m.empty() ? "" : "/" + m); continue;
            case Type::MouseButton: out += "mouse" + std::to_string(int(e.button)); continue;
            case Type::Wheel: out += "wheel" + std::to_string(e.wheel); continue;
            default: out += "other"; continue;
        }
        // Indexed by the key's enum value, so this table must list names in the same order as the
        // key enumeration, ending with Other.
        static const char* names[] = {"None", "Letter", "Digit", "Space", "Enter", "Escape", "Tab",
                                      "Backspace", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8",
                                      "F9", "F10", "F11", "F12", "Insert", "Delete", "Home", "End",
                                      "PageUp", "PageDown", "Up", "Down", "Left", "Right", "Break", "Other"};
        out += names[int(e.key)];
        // The symbol is shown only when it is nonzero, giving "Letter(A)" for a letter key but a
        // bare "Enter".
        if (e.symbol) out += std::string("(") + e.symbol + ")";
        if (!m.empty()) out += "/" + m;
        // The escaped flag appends the byte after '~': Esc followed by 'x' shows as
        // "d:Letter(X)/A~120", while its key-up carries no suffix.
        if (e.escaped) out += "~" + std::to_string(e.byte);
    }
    return out;
}

std::vector<std::string> parse(std::string_view script) {
    auto keys = parseKeyScript(script);
    // A failed parse is recorded as a test failure with the script and its error, then value_or
    // yields an empty list so the remaining cases still run.
    EXPECT_TRUE(keys.has_value()) << script << ": " << (keys ? "" : keys.error());
    std::vector<std::string> out;
    // Each scripted key becomes one string, prefixed with "waitN " when a wait precedes it. For
    // example "{Wait 500}{Wait 20}b" shows the two waits summed to "wait520" on b.
    for (auto& k : keys.value_or(std::vector<ScriptedKey>{}))
        out.push_back((k.waitMs ? "wait" + std::to_string(*k.waitMs) + " " : std::string()) + describe(k.events));
    return out;
}

}  // namespace

TEST(KeyScript, TypesTextAndNamedKeys) {
    // An uppercase letter carries Shift, and Ctrl with Enter or B types bytes 10 and 2. Doubled
    // braces type a literal brace, and the "\r\n" between a and the waits produces no key at all.
    struct { const char* script; std::vector<std::string> keys; } cases[] = {
        {"aB", {"d:Letter(A) c:97 u:Letter(A)", "d:Letter(B)/S c:66/S u:Letter(B)/S"}},
        {"á", {"d:Other c:225 u:Other"}},
        {"{Enter}{esc}", {"d:Enter c:13 u:Enter", "d:Escape c:27 u:Escape"}},
        {"{Ctrl+Left}", {"d:Left/C u:Left/C"}},
        {"{Ctrl+Enter}", {"d:Enter/C c:10/C u:Enter/C"}},
        {"{Ctrl+B}", {"d:Letter(B)/C c:2/C u:Letter(B)/C"}},
        {"{Ctrl+\\}", {"d:Other/C c:28/C u:Other/C"}},
        {"{Ctrl+Alt+F9}", {"d:F9/CA u:F9/CA"}},
        {"{Shift+Insert}", {"d:Insert/S u:Insert/S"}},
        {"{Alt+x}", {"d:Letter(X)/A u:Letter(X)/A"}},
        {"{{", {"d:Other c:123 u:Other"}},
        {"}}", {"d:Other c:125 u:Other"}},
        {"{MouseLeft}{WheelDown}", {"mouse0", "wheel-1"}},
        {"{Chord space+1-2}", {"d:Space( ) d:Letter(F) d:Letter(D) u:Space( ) u:Letter(F) u:Letter(D)"}},
        {"a\r\n{Wait 500}{Wait 20}b", {"d:Letter(A) c:97 u:Letter(A)", "wait520 d:Letter(B) c:98 u:Letter(B)"}},
    };
    // The script is streamed after a failure so the failing case can be identified among the
    // others.
    for (auto& c : cases) EXPECT_EQ(parse(c.script), c.keys) << c.script;
}

TEST(KeyScript, UnknownNamesAreReportedWithTheirLine) {
    struct { const char* script; const char* message; } cases[] = {
        {"ok\n{Entr}", "linha 2: nome de tecla desconhecido: {Entr}"},
        {"{Ctrl+Foo}", "nome de tecla desconhecido: {Ctrl+Foo}"},
        {"{Wait x}", "espera mal escrita: {Wait x}"},
        {"{Chord 7}", "acorde braille mal escrito: {Chord 7}"},
        {"{Enter", "falta '}'"},
        {"a}", "sem '{'"},
    };
    // Each message only has to contain the listed fragment; the first case shows an error on the
    // second line is prefixed with that line's number.
    for (auto& c : cases) {
        auto keys = parseKeyScript(c.script);
        // ASSERT stops this test before keys.error() could be read from a successful result.
        ASSERT_FALSE(keys.has_value()) << c.script;
        EXPECT_NE(keys.error().find(c.message), std::string::npos) << keys.error();
    }
}

TEST(TerminalInput, DecodesEscapeSequencesAndCharacters) {
    // After a lone Esc the decoder marks the next key as escaped and adds Alt, leaving the choice
    // between Esc-then-key and Alt+key to the console. Two Escs are two plain Escape keys. An Esc
    // followed by "[" or "O" that no sequence completes decodes as ordinary typed keys.
    struct { std::string bytes; std::string events; } cases[] = {
        {"\x1b[A", "d:Up u:Up"},
        {"\x1b[1;5D", "d:Left/C u:Left/C"},
        {"\x1b[2;2~", "d:Insert/S u:Insert/S"},
        {"\x1b[6;5~", "d:PageDown/C u:PageDown/C"},
        {"\x1bOP", "d:F1 u:F1"},
        {"\x1b[24~", "d:F12 u:F12"},
        {"\x1b[H", "d:Home u:Home"},
        {"\r", "d:Enter c:13 u:Enter"},
        {"\x7f", "d:Backspace c:8 u:Backspace"},
        {"\x02", "d:Letter(B)/C c:2/C u:Letter(B)/C"},
        {"\xc3\xa7", "d:Other c:231 u:Other"},
        {"\x1b", "d:Escape c:27 u:Escape"},
        {"\x1b[Z", "d:Tab/S c:9/S u:Tab/S"},  // Shift+Tab
        // Esc then a key, as terminals send Alt with a key: the console decides which it is.
        {"\x1bx", "d:Letter(X)/A~120 u:Letter(X)/A"},
        {"\x1b\r", "d:Enter/A~13 u:Enter/A"},
        {"\x1b\xc3\xa7", "d:Other/A~231 u:Other/A"},
        {"\x1b\x02", "d:Letter(B)/CA~2 u:Letter(B)/CA"},
        {"\x1b\x1b", "d:Escape c:27 u:Escape d:Escape c:27 u:Escape"},
        {"\x1b\x1b[A", "d:Escape c:27 u:Escape d:Up u:Up"},
        // Esc, then "[" or "O" that no key's sequence follows: typed keys.
        {"\x1b[", "d:Escape c:27 u:Escape d:Other c:91 u:Other"},
        {"\x1bO", "d:Escape c:27 u:Escape d:Letter(O)/S c:79/S u:Letter(O)/S"},
        {"\x1bOi", "d:Escape c:27 u:Escape d:Letter(O)/S c:79/S u:Letter(O)/S d:Letter(I) c:105 u:Letter(I)"},
        {"\x1bO" "1", "d:Escape c:27 u:Escape d:Letter(O)/S c:79/S u:Letter(O)/S d:Digit(1) c:49 u:Digit(1)"},
        {"\x1b[1;", ""},  // a sequence cut for good is no key
    };
    for (auto& c : cases) {
        std::string bytes = c.bytes;
        std::vector<InputEvent> out;
        // Passing true makes the decoder finish the whole buffer: every case must leave it empty,
        // and the cut "\x1b[1;" yields no event at all.
        decodeTerminalInput(bytes, true, out);
        EXPECT_EQ(describe(out), c.events) << c.events;
        EXPECT_TRUE(bytes.empty());
    }
    // A sequence cut in the middle waits for the rest.
    std::string partial = "a\x1b[1;";
    std::vector<InputEvent> out;
    // With false, "a" is decoded and the unfinished sequence stays in the buffer. Appending "5C"
    // completes Ctrl+Right, and out accumulates across both calls because it is never cleared.
    decodeTerminalInput(partial, false, out);
    EXPECT_EQ(partial, "\x1b[1;");
    partial += "5C";
    decodeTerminalInput(partial, false, out);
    EXPECT_EQ(describe(out), "d:Letter(A) c:97 u:Letter(A) d:Right/C u:Right/C");
    // An Esc at the end, or one before a character cut in the middle, waits for what follows.
    for (std::string waiting : {"\x1b", "\x1bO", "\x1b\xc3"}) {
        std::string bytes = waiting;
        // out still holds the events from the previous check, so it is cleared before each case.
        out.clear();
        decodeTerminalInput(bytes, false, out);
        EXPECT_EQ(bytes, waiting);
        EXPECT_TRUE(out.empty());
    }
}
