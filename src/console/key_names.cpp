/*
 * Names key bytes read from the queue the way the key script writes them: plain bytes through
 * plainKeyName, and the code that follows a 0 through extendedKeyName. Extended codes are matched
 * against the numbers KeyTranslator produces. The Alt letters and digits are found by asking
 * KeyTranslator::altCode, not through a list of their own, so both sides use the same codes. A
 * code that matches nothing still gets a readable name.
 */
#include "console/key_names.h"

#include <array>
#include <string_view>

#include "console/key_translation.h"

namespace console {

namespace {
constexpr std::array<std::string_view, 12> kFunctionKeys = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                            "F7", "F8", "F9", "F10", "F11", "F12"};
struct Named {
    uint8_t code;
    std::string_view name;
};
constexpr std::array kNamedCodes = {
    Named{71, "Home"},       Named{72, "Up"},          Named{73, "PgUp"},
    Named{75, "Left"},       Named{77, "Right"},       Named{79, "End"},
    Named{80, "Down"},       Named{81, "PgDn"},        Named{82, "Insert"},
    Named{83, "Delete"},     Named{113, "Ctrl+Up"},    Named{114, "Ctrl+Down"},
    Named{115, "Ctrl+Left"}, Named{116, "Ctrl+Right"}, Named{117, "Ctrl+End"},
    Named{118, "Ctrl+PgDn"}, Named{119, "Ctrl+Home"},  Named{132, "Ctrl+PgUp"},
    Named{254, "Shift+Insert"}, Named{255, "Ctrl+Insert"},
};
}  // namespace

std::string plainKeyName(uint8_t b) {
    switch (b) {
        case 8: return "{Backspace}";
        case 9: return "{Tab}";
        case 10: return "{Ctrl+Enter}";
        case 13: return "{Enter}";
        case 27: return "{Esc}";
        case 127: return "{Ctrl+Backspace}";
        case ' ': return "{Space}";  // a bare blank would vanish at the end of a line
        // A literal brace is doubled so that it is not read as the start of a braced name.
        case '{': return "{{";
        default: break;
    }
    if (b == 0) return "{Code 0}";
    // Control bytes are named as Ctrl with the character 64 places above: 1 gives "{Ctrl+A}" and
    // 26 gives "{Ctrl+Z}". The bytes 8, 9, 10, 13 and 27 never reach this line because they have
    // their own names above.
    if (b < 32) return std::string("{Ctrl+") + static_cast<char>('@' + b) + "}";
    return std::string(1, static_cast<char>(b));
}

std::string extendedKeyName(uint8_t code) {
    if (code >= 59 && code <= 68) return "{" + std::string(kFunctionKeys[code - 59]) + "}";
    // Codes 69 and 70 index entries 10 and 11 of the table, which are F11 and F12. Codes 104 and
    // 105 below give Ctrl+F11 and Ctrl+F12 the same way.
    if (code == 69 || code == 70) return "{" + std::string(kFunctionKeys[code - 59]) + "}";
    if (code >= 94 && code <= 103) return "{Ctrl+" + std::string(kFunctionKeys[code - 94]) + "}";
    if (code == 104 || code == 105) return "{Ctrl+" + std::string(kFunctionKeys[code - 94]) + "}";
    for (const Named& n : kNamedCodes)
        if (n.code == code) return "{" + std::string(n.name) + "}";
    for (char c = 'A'; c <= 'Z'; ++c)
        if (KeyTranslator::altCode(c) == code) return std::string("{Alt+") + c + "}";
    for (char c = '0'; c <= '9'; ++c)
        if (KeyTranslator::altCode(c) == code) return std::string("{Alt+") + c + "}";
    // An unknown code keeps the 0 that came before it, so code 200 becomes "{Code 0 200}".
    return "{Code 0 " + std::to_string(code) + "}";
}

}  // namespace console
