/*
 * Turns a key script's text into scripted keys, each a run of input events. Plain characters are
 * typed one by one, and braces hold named keys with modifiers, braille chords, mouse events and
 * waits; a doubled brace types a brace. Waits are summed and attached to the next key added, and
 * the first error ends the parse with a message naming the line.
 */
#include "platform/key_script.h"

#include <array>
#include <charconv>
#include <utility>

#include "base/text.h"

namespace platform {

namespace {

struct NamedKey {
    std::string_view name;
    Key key;
    uint8_t byte;  // the character the key types, 0 for none
};

// ORDER: names are matched without regard to case; aliases follow the main spelling.
constexpr std::array kNamedKeys = {
    NamedKey{"ENTER", Key::Enter, 13},     NamedKey{"ESC", Key::Escape, 27},
    NamedKey{"ESCAPE", Key::Escape, 27},   NamedKey{"TAB", Key::Tab, 9},
    NamedKey{"BACKSPACE", Key::Backspace, 8}, NamedKey{"SPACE", Key::Space, 32},
    NamedKey{"F1", Key::F1, 0},            NamedKey{"F2", Key::F2, 0},
    NamedKey{"F3", Key::F3, 0},            NamedKey{"F4", Key::F4, 0},
    NamedKey{"F5", Key::F5, 0},            NamedKey{"F6", Key::F6, 0},
    NamedKey{"F7", Key::F7, 0},            NamedKey{"F8", Key::F8, 0},
    NamedKey{"F9", Key::F9, 0},            NamedKey{"F10", Key::F10, 0},
    NamedKey{"F11", Key::F11, 0},          NamedKey{"F12", Key::F12, 0},
    NamedKey{"UP", Key::Up, 0},            NamedKey{"DOWN", Key::Down, 0},
    NamedKey{"LEFT", Key::Left, 0},        NamedKey{"RIGHT", Key::Right, 0},
    NamedKey{"HOME", Key::Home, 0},        NamedKey{"END", Key::End, 0},
    NamedKey{"PGUP", Key::PageUp, 0},      NamedKey{"PAGEUP", Key::PageUp, 0},
    NamedKey{"PGDN", Key::PageDown, 0},    NamedKey{"PAGEDOWN", Key::PageDown, 0},
    NamedKey{"INSERT", Key::Insert, 0},    NamedKey{"INS", Key::Insert, 0},
    NamedKey{"DELETE", Key::Delete, 0},    NamedKey{"DEL", Key::Delete, 0},
    NamedKey{"BREAK", Key::Break, 0},
};

std::string upper(std::string_view s) { return base::upperCaseText(s); }

// The events of pressing one key that types `byte` (0: none) with `modifiers` held.
ScriptedKey press(Key key, char symbol, uint8_t byte, uint8_t modifiers) {
    ScriptedKey k;
    k.events.push_back(InputEvent::keyDown(key, modifiers, symbol));
    // Key::Other gets a Char event even with byte 0; other keys get one only when they type
    // something.
    if (byte != 0 || key == Key::Other) k.events.push_back(InputEvent::character(byte, modifiers));
    k.events.push_back(InputEvent::keyUp(key, modifiers, symbol));
    return k;
}

// One typed character (code page 1252), as a keyboard would send it.
ScriptedKey typeChar(unsigned char c) {
    // A lowercase letter is the unshifted letter key: 'a' gives Letter with symbol 'A' and byte
    // 'a', while 'A' also holds Shift.
    if (c >= 'a' && c <= 'z') return press(Key::Letter, static_cast<char>(c - 32), c, 0);
    if (c >= 'A' && c <= 'Z') return press(Key::Letter, static_cast<char>(c), c, mods::kShift);
    if (c >= '0' && c <= '9') return press(Key::Digit, static_cast<char>(c), c, 0);
    if (c == ' ') return press(Key::Space, ' ', c, 0);
    // Every other byte, punctuation and code page 1252 letters included, becomes Key::Other with
    // the byte as its Char.
    return press(Key::Other, 0, c, 0);
}

// A chord of the six-key braille keyboard: "1-3-4", "space+1-2-5", "space".
std::optional<ScriptedKey> chord(std::string_view dots) {
    // Dots 1..6 map in order to these keys, so "1-3-4" presses F, S and J.
    static constexpr char kDotKeys[] = {'F', 'D', 'S', 'J', 'K', 'L'};
    std::vector<std::pair<Key, char>> keys;
    std::string s = upper(base::trimBlanks(dots));
    // SPACE must stand alone or be followed by '+': "space+1-2" works, "spacex" is refused.
    if (s.starts_with("SPACE")) {
        keys.emplace_back(Key::Space, ' ');
        s.erase(0, 5);
        if (!s.empty() && s[0] != '+') return std::nullopt;
        if (!s.empty()) s.erase(0, 1);
    }
    // A digit outside 1..6, a dash at either end or any other character refuses the chord; dashes
    // are not required, so "134" also presses F, S and J.
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '1' && c <= '6')
            keys.emplace_back(Key::Letter, kDotKeys[c - '1']);
        else if (c != '-' || i == 0 || i + 1 == s.size())
            return std::nullopt;
    }
    // Only an empty chord gets here with no keys; "space+" still presses Space.
    if (keys.empty()) return std::nullopt;
    ScriptedKey k;
    // Every key goes down before any comes up, so the keys are held together.
    for (auto [key, sym] : keys) k.events.push_back(InputEvent::keyDown(key, 0, sym));
    for (auto [key, sym] : keys) k.events.push_back(InputEvent::keyUp(key, 0, sym));
    return k;
}

std::optional<ScriptedKey> mouse(std::string_view name) {
    InputEvent e;
    // namedKey passes the name already uppercased, so these comparisons ignore case.
    if (name == "MOUSELEFT" || name == "MOUSERIGHT" || name == "MOUSEMIDDLE") {
        e.type = InputEvent::Type::MouseButton;
        e.button = name == "MOUSELEFT"    ? MouseButton::Left
                   : name == "MOUSERIGHT" ? MouseButton::Right
                                          : MouseButton::Middle;
    } else if (name == "WHEELUP" || name == "WHEELDOWN") {
        e.type = InputEvent::Type::Wheel;
        e.wheel = name == "WHEELUP" ? 1 : -1;
    } else {
        return std::nullopt;
    }
    ScriptedKey k;
    k.events.push_back(e);
    return k;
}

// "Ctrl+Alt+F9", "Shift+Down", "Ctrl+B", "Ctrl+\", "Enter".
std::optional<ScriptedKey> namedKey(std::string_view text) {
    uint8_t modifiers = 0;
    std::string rest(text);
    // Modifier prefixes come off in any order, and a repeat only sets its bit again. The size
    // checks leave a bare "Ctrl+" as the key name, which no table entry matches, so it is refused.
    for (;;) {
        std::string u = upper(rest);
        if (u.size() > 5 && u.starts_with("CTRL+")) {
            modifiers |= mods::kCtrl, rest.erase(0, 5);
        } else if (u.size() > 6 && u.starts_with("SHIFT+")) {
            modifiers |= mods::kShift, rest.erase(0, 6);
        } else if (u.size() > 4 && u.starts_with("ALT+")) {
            modifiers |= mods::kAlt, rest.erase(0, 4);
        } else {
            break;
        }
    }
    std::string name = upper(rest);
    for (const NamedKey& nk : kNamedKeys) {
        if (name != nk.name) continue;
        // Alt clears the byte; otherwise Ctrl turns Enter's 13 into 10 and Backspace's 8 into 127,
        // and other named keys keep their table byte.
        uint8_t byte = nk.byte;
        if (modifiers & mods::kAlt) byte = 0;  // Alt combinations type nothing
        else if (nk.key == Key::Enter && (modifiers & mods::kCtrl)) byte = 10;
        else if (nk.key == Key::Backspace && (modifiers & mods::kCtrl)) byte = 127;
        return press(nk.key, 0, byte, modifiers);
    }
    // With no modifier, a name outside the table can only be a mouse event; "{a}" is refused,
    // since plain characters are typed outside braces.
    if (modifiers == 0) {
        if (auto m = mouse(name)) return m;
        return std::nullopt;
    }
    // A modifier with one character: a letter, a digit or a symbol such as '\'.
    std::string ch = base::fromUtf8(rest);
    // rest is UTF-8, so "Ctrl+ç" becomes one code page 1252 byte; anything that is not exactly one
    // character is refused.
    if (ch.size() != 1) return std::nullopt;
    unsigned char c = base::upperCaseByte(static_cast<unsigned char>(ch[0]));
    Key key = (c >= 'A' && c <= 'Z') ? Key::Letter : (c >= '0' && c <= '9') ? Key::Digit : Key::Other;
    uint8_t byte = 0;
    if (modifiers & mods::kAlt) {
        byte = 0;
    } else if (modifiers & mods::kCtrl) {
        // Ctrl with A..Z and the symbols @ [ \ ] ^ _ types the control byte.
        if (c >= '@' && c <= '_') byte = c & 31;
    } else {
        // Without Ctrl or Alt the character types itself, and Shift with a letter types the
        // uppercase one: Shift+a types 'A'.
        byte = static_cast<unsigned char>(ch[0]);
        if ((modifiers & mods::kShift) && key == Key::Letter) byte = c;
    }
    ScriptedKey k;
    // Key::Other carries symbol 0, as typeChar gives it; letters and digits carry the uppercased
    // character.
    k.events.push_back(InputEvent::keyDown(key, modifiers, key == Key::Other ? 0 : static_cast<char>(c)));
    if (byte != 0) k.events.push_back(InputEvent::character(byte, modifiers));
    k.events.push_back(InputEvent::keyUp(key, modifiers, key == Key::Other ? 0 : static_cast<char>(c)));
    return k;
}

}  // namespace

// Walks the converted text byte by byte and counts lines for the messages. The result is the keys
// in script order, or the first error.
base::Expected<std::vector<ScriptedKey>, std::string> parseKeyScript(std::string_view utf8) {
    std::vector<ScriptedKey> keys;
    std::optional<int> pendingWait;
    int line = 1;
    auto fail = [&](std::string_view what, std::string_view token) {
        return base::unexpected(base::cp1252("Roteiro de teclas, linha ") + std::to_string(line) +
                                ": " + std::string(what) + " " + base::fromUtf8(token));
    };
    auto add = [&](ScriptedKey k) {
        // The pending wait moves to this key and is cleared, so "{Wait 100}{Wait 50}x" gives x a
        // wait of 150 ms.
        k.waitMs = std::exchange(pendingWait, std::nullopt);
        keys.push_back(std::move(k));
    };

    std::string text = base::fromUtf8(utf8);
    // The conversion keeps bytes that were not UTF-8, so an ill-formed file still types them.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            ++line;
            continue;
        }
        // Dropping \r lets a file with CRLF line ends type the same keys and count the same lines.
        if (c == '\r') continue;
        if (c != '{') {
            if (c == '}') {
                // "}}" types a "}", as "{{" types a "{" (JSON and dictionaries need both).
                if (i + 1 < text.size() && text[i + 1] == '}') {
                    add(typeChar('}'));
                    ++i;
                    continue;
                }
                return fail("chave '}' sem '{' correspondente:", "}");
            }
            add(typeChar(static_cast<unsigned char>(c)));
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '{') {
            add(typeChar('{'));
            ++i;
            continue;
        }
        // A brace token must close on its own line; an unclosed one is reported with up to 20
        // bytes from its '{'.
        size_t close = text.find('}', i + 1);
        size_t newline = text.find('\n', i + 1);
        if (close == std::string::npos || (newline != std::string::npos && newline < close))
            return fail("falta '}' depois de", base::toUtf8(text.substr(i, 20)));
        // "{Ctrl+}}" would be ambiguous, but "{Ctrl+\}" and friends are fine.
        std::string inner = text.substr(i + 1, close - i - 1);
        std::string token = "{" + base::toUtf8(inner) + "}";
        // i now points at the '}', and the loop's ++i moves past it.
        i = close;

        std::string u = upper(inner);
        // "WAIT " needs its blank, so "{Wait}" falls through to namedKey and is refused. The
        // number must be a whole, non-negative count of milliseconds with optional blanks around
        // it: "Wait 1.5" and "Wait -3" fail.
        if (u.starts_with("WAIT ")) {
            int ms = 0;
            std::string num(base::trimBlanks(std::string_view(inner).substr(5)));
            auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), ms);
            if (ec != std::errc() || p != num.data() + num.size() || ms < 0)
                return fail("espera mal escrita:", token);
            // A wait with no key after it stays pending when the loop ends and is dropped.
            pendingWait = pendingWait.value_or(0) + ms;
            continue;
        }
        if (u.starts_with("CHORD ")) {
            auto k = chord(std::string_view(inner).substr(6));
            if (!k) return fail("acorde braille mal escrito:", token);
            add(std::move(*k));
            continue;
        }
        // Anything else in braces is a named key, a modifier combination or a mouse event.
        auto k = namedKey(inner);
        if (!k) return fail("nome de tecla desconhecido:", token);
        add(std::move(*k));
    }
    return keys;
}

}  // namespace platform
