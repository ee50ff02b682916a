#include "platform/braille_display.h"

#include <brlapi.h>
#include <gtest/gtest.h>

using platform::brailleKeyBytes;

TEST(BrailleDisplayKeys, BecomeTheConsolesKeyBytes) {
    struct { uint64_t code; std::vector<uint8_t> bytes; } cases[] = {
        {BRLAPI_KEY_TYPE_SYM | 'a', {'a'}},
        {BRLAPI_KEY_TYPE_SYM | 0xE7, {0xE7}},                         // ç, Latin-1
        {BRLAPI_KEY_TYPE_SYM | BRLAPI_KEY_SYM_UNICODE | 0x20AC, {0x80}},  // €
        {BRLAPI_KEY_TYPE_SYM | BRLAPI_KEY_SYM_UNICODE | 0x4E00, {}},      // not in the code page
        {BRLAPI_KEY_TYPE_SYM | BRLAPI_KEY_SYM_LINEFEED, {13}},
        {BRLAPI_KEY_TYPE_SYM | BRLAPI_KEY_FLG_CONTROL | BRLAPI_KEY_SYM_LINEFEED, {10}},
        {BRLAPI_KEY_TYPE_SYM | BRLAPI_KEY_SYM_LEFT, {0, 75}},
        {BRLAPI_KEY_TYPE_SYM | BRLAPI_KEY_FLG_CONTROL | BRLAPI_KEY_SYM_LEFT, {0, 115}},
        {BRLAPI_KEY_TYPE_SYM | BRLAPI_KEY_SYM_FUNCTION, {0, 59}},        // F1
        {BRLAPI_KEY_TYPE_SYM | (BRLAPI_KEY_SYM_FUNCTION + 11), {0, 70}}, // F12
        {BRLAPI_KEY_TYPE_SYM | BRLAPI_KEY_FLG_CONTROL | 'b', {2}},
        {BRLAPI_KEY_TYPE_CMD | 1, {}},
    };
    for (auto& c : cases) EXPECT_EQ(brailleKeyBytes(c.code), c.bytes) << std::hex << c.code;
}

TEST(BrailleDisplay, NoDaemonMeansNoDisplay) {
    // Nothing listens on this machine's BrlAPI socket in tests (no BRLTTY is installed).
    setenv("BRLAPI_HOST", ":97", 1);  // a local socket number nobody serves
    EXPECT_EQ(platform::BrailleDisplay::open(), nullptr);
    unsetenv("BRLAPI_HOST");
}
