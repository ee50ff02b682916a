/*
 * Reads the VIDEO and BRAILLE sections straight from the configuration file into a VideoSettings,
 * putting a default text in place of each absent or empty key before parsing it. Color tables go
 * through a strict parser that rejects trailing text. Other numbers are read leniently as leading
 * digits, and yes/no values are judged by their first letter.
 */
#include "console/video_settings.h"

#include <charconv>

#include "base/text.h"
#include "console/config.h"

namespace console {

namespace {
bool parseStrict(std::string_view text, int& out) {
    text = base::trimBlanks(text);
    // from_chars takes a leading '-' but not '+', so a '+' is dropped here; any text after the
    // digits makes the entry fail.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size();
}
}  // namespace

ColorMap parseColorMap(std::string_view text) {
    ColorMap map{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    size_t index = 0;
    // With "3,x,5", entry 0 becomes 3, parsing stops at "x", and entries 1..15 keep the identity;
    // values are stored without a range check.
    while (index < map.size()) {
        size_t comma = text.find(',');
        std::string_view entry = text.substr(0, comma);
        int value;
        if (!parseStrict(entry, value)) break;
        map[index++] = value;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return map;
}

int parseSettingNumber(std::string_view text) {
    text = base::trimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // The cap keeps value × 10 + 9 within int: at most 100000000 × 10 + 9 = 1000000009.
        if (value > 100'000'000) break;  // a number that long is nonsense anyway
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

bool settingIsYes(std::string_view text) {
    return !text.empty() && base::upperCaseByte(static_cast<unsigned char>(text[0])) == 'S';
}

VideoSettings readVideoSettings() {
    VideoSettings s;
    auto read = [](std::string_view key, std::string_view fallback) {
        std::string v = readConfigDirect("VIDEO", key);
        return v.empty() ? std::string(fallback) : v;
    };
    s.colorMap = parseColorMap(read("TABCORES", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"));
    s.colorsFixed = settingIsYes(read("CORESFIXAS", "N"));
    s.slowScroll = settingIsYes(read("LENTO", "N"));
    s.background = parseSettingNumber(read("CORFUNDO", "0"));
    s.foreground = parseSettingNumber(read("CORLETRA", "15"));
    s.font = read("FONTE", "Lucida Console");
    // These are read without a fallback so that absence shows in the Given flags; an absent value
    // parses to 0.
    std::string width = readConfigDirect("VIDEO", "LARGURALETRA");
    std::string height = readConfigDirect("VIDEO", "ALTURALETRA");
    s.charWidthGiven = !width.empty();
    s.charHeightGiven = !height.empty();
    s.charWidth = parseSettingNumber(width);
    s.charHeight = parseSettingNumber(height);
    s.weight = parseSettingNumber(read("PESOLETRA", "700"));
    s.normalWindow = settingIsYes(read("CANTOTELA", "SIM"));
    std::string mode = readConfigDirect("BRAILLE", "MODO");
    // For example, '2' (0x32) gives 2, and '3' (0x33) gives 3, which is then folded to 1.
    s.brailleMode = mode.empty() ? 0 : static_cast<unsigned char>(mode[0]) & 3;
    if (s.brailleMode == 3) s.brailleMode = 1;
    return s;
}

}  // namespace console
