/*
 * Turns BrlAPI key codes into the console's key bytes and drives a BRLTTY display through BrlAPI.
 * open connects and enters tty mode, and returns null if either step fails. The BrlapiDisplay it
 * returns writes one row per showRow call and, in readKeys, runs each pending key through
 * brailleKeyBytes. Its destructor leaves tty mode before closing the connection.
 */
#include "platform/braille_display.h"

#include <brlapi.h>

#include <string>

#include "base/text.h"

namespace platform {

std::vector<uint8_t> brailleKeyBytes(uint64_t code) {
    // Only symbolic keys are translated; every other key type yields no bytes.
    if ((code & BRLAPI_KEY_TYPE_MASK) != BRLAPI_KEY_TYPE_SYM) return {};
    const uint64_t sym = code & BRLAPI_KEY_CODE_MASK;
    const bool ctrl = code & BRLAPI_KEY_FLG_CONTROL;
    // Extended keys are a 0 byte followed by the code: Home gives {0, 71}, or {0, 119} with
    // control.
    auto ext = [](uint8_t c) { return std::vector<uint8_t>{0, c}; };
    switch (sym) {
        case BRLAPI_KEY_SYM_BACKSPACE: return {8};
        case BRLAPI_KEY_SYM_TAB: return {9};
        case BRLAPI_KEY_SYM_LINEFEED: return {static_cast<uint8_t>(ctrl ? 10 : 13)};
        case BRLAPI_KEY_SYM_ESCAPE: return {27};
        case BRLAPI_KEY_SYM_HOME: return ext(ctrl ? 119 : 71);
        case BRLAPI_KEY_SYM_LEFT: return ext(ctrl ? 115 : 75);
        case BRLAPI_KEY_SYM_UP: return ext(ctrl ? 113 : 72);
        case BRLAPI_KEY_SYM_RIGHT: return ext(ctrl ? 116 : 77);
        case BRLAPI_KEY_SYM_DOWN: return ext(ctrl ? 114 : 80);
        case BRLAPI_KEY_SYM_PAGE_UP: return ext(ctrl ? 132 : 73);
        case BRLAPI_KEY_SYM_PAGE_DOWN: return ext(ctrl ? 118 : 81);
        case BRLAPI_KEY_SYM_END: return ext(ctrl ? 117 : 79);
        case BRLAPI_KEY_SYM_INSERT: return ext(ctrl ? 255 : 82);
        case BRLAPI_KEY_SYM_DELETE: return ext(83);
        default: break;
    }
    // Only F1 to F12 are handled, in two runs. F3 has n = 2 and gives {0, 61}, or {0, 96} with
    // control. F11 has n = 10 and gives {0, 69}, or {0, 104} with control.
    if (sym >= BRLAPI_KEY_SYM_FUNCTION && sym < BRLAPI_KEY_SYM_FUNCTION + 12) {
        int n = static_cast<int>(sym - BRLAPI_KEY_SYM_FUNCTION);  // 0 for F1
        if (n < 10) return ext(static_cast<uint8_t>((ctrl ? 94 : 59) + n));
        return ext(static_cast<uint8_t>((ctrl ? 104 : 69) + (n - 10)));
    }
    char32_t cp = 0;
    // Unicode symbols carry the code point in their low 24 bits. Other symbols below 0x100 are
    // used as the code point itself, and any other symbol gives no bytes.
    if ((sym & 0xFF000000) == BRLAPI_KEY_SYM_UNICODE) cp = static_cast<char32_t>(sym & 0xFFFFFF);
    else if (sym < 0x100) cp = static_cast<char32_t>(sym);
    else return {};
    uint8_t byte = base::unicodeToCp1252(cp);
    // A 0 from the conversion produces no key at all.
    if (byte == 0) return {};
    // With control held, a letter keeps only its low five bits, so 'c' (99) and 'C' (67) both give
    // 3.
    if (ctrl && ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'))) byte &= 31;
    return {byte};
}

namespace {

class BrlapiDisplay final : public BrailleDisplay {
public:
    ~BrlapiDisplay() override {
        brlapi_leaveTtyMode();
        brlapi_closeConnection();
    }

    void showRow(std::string_view cp1252Row, int cursorColumn) override {
        std::string text = base::toUtf8(cp1252Row);
        brlapi_writeArguments_t args = BRLAPI_WRITEARGUMENTS_INITIALIZER;
        args.regionBegin = 1;
        args.regionSize = -static_cast<int>(cp1252Row.size());  // pad or cut to the display
        args.text = text.c_str();
        args.textSize = static_cast<int>(text.size());
        args.charset = const_cast<char*>("UTF-8");
        // The column is sent one-based, so column 0 is sent as 1.
        args.cursor = cursorColumn >= 0 && cursorColumn < static_cast<int>(cp1252Row.size())
                          ? cursorColumn + 1
                          : BRLAPI_CURSOR_OFF;
        brlapi_write(&args);
    }

    void readKeys(std::vector<uint8_t>& bytes) override {
        brlapi_keyCode_t code;
        // Reads until no key is returned, appending bytes in arrival order; keys with no
        // translation add nothing.
        while (brlapi_readKey(0, &code) == 1) {
            auto keyBytes = brailleKeyBytes(code);
            bytes.insert(bytes.end(), keyBytes.begin(), keyBytes.end());
        }
    }
};

}  // namespace

std::unique_ptr<BrailleDisplay> BrailleDisplay::open() {
    brlapi_connectionSettings_t settings = BRLAPI_SETTINGS_INITIALIZER;
    if (brlapi_openConnection(&settings, &settings) < 0) return nullptr;
    // The window's own virtual terminal is unknown to BRLTTY: take the display as it stands.
    if (brlapi_enterTtyMode(BRLAPI_TTY_DEFAULT, nullptr) < 0) {
        // The connection is already open here, so it is closed before returning null.
        brlapi_closeConnection();
        return nullptr;
    }
    return std::make_unique<BrlapiDisplay>();
}

}  // namespace platform
