#pragma once

// The console's settings from sections VIDEO and BRAILLE of the configuration file, read
// straight from the file when the window is created.

#include <array>
#include <string>
#include <string_view>

namespace console {

using ColorMap = std::array<int, 16>;

struct VideoSettings {
    ColorMap colorMap{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    bool colorsFixed = false;    // CORESFIXAS
    bool slowScroll = false;     // LENTO
    int background = 0;          // CORFUNDO
    int foreground = 15;         // CORLETRA
    std::string font = "Lucida Console";  // FONTE
    int charWidth = 0;           // LARGURALETRA; 0 when absent or empty (from the work area)
    int charHeight = 0;          // ALTURALETRA; likewise
    bool charWidthGiven = false;
    bool charHeightGiven = false;
    int weight = 700;            // PESOLETRA
    bool normalWindow = true;    // CANTOTELA: first letter "S"; otherwise maximized
    int brailleMode = 0;         // BRAILLE / MODO: the first character's code AND 3

    unsigned char startAttribute() const {
        return static_cast<unsigned char>(((background & 15) << 4) | (foreground & 15));
    }
};

// Fills entries 0..15 in order from comma-separated integers, stopping at the first entry
// that is not a number; the entries after it keep the identity.
ColorMap parseColorMap(std::string_view text);
// A settings number as the platform's profile reader takes it: leading digits after
// blanks and an optional sign; 0 when there are none.
int parseSettingNumber(std::string_view text);
// True when the value's first character, upper-cased, is "S".
bool settingIsYes(std::string_view text);

VideoSettings readVideoSettings();

}  // namespace console
