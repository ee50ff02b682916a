/*
 * Shows one line of text enlarged at the top of the screen and follows a cursor position along it.
 * loadMagnifierSettings reads the settings from the configuration and stores them in file-level
 * state. Each call to setMagnifierSettings starts the view again at the first character.
 * showMagnifiedText keeps the visible stretch in g_start between calls and passes the cut text,
 * cursor and colours to setMagnifiedLine. removeMagnifiedText clears the line.
 */
#include "console/magnifier.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/text.h"
#include "console/config.h"
#include "console/console.h"

namespace console {

namespace {

MagnifierSettings g_settings;
// The first character shown (1-based). It is remembered from one showing to the next, so
// that the line only slides when the cursor would leave it.
int g_start = 1;

// A whole decimal number, blanks around it allowed; nothing for anything else.
std::optional<int> wholeNumber(std::string_view value) {
    value = base::trimBlanks(value);
    bool negative = false;
    if (!value.empty() && (value[0] == '-' || value[0] == '+')) {
        negative = value[0] == '-';
        value.remove_prefix(1);
    }
    // At most nine digits are allowed, so n stays below one billion and cannot overflow an int.
    if (value.empty() || value.size() > 9) return std::nullopt;
    int n = 0;
    for (char ch : value) {
        if (ch < '0' || ch > '9') return std::nullopt;
        n = n * 10 + (ch - '0');
    }
    return negative ? -n : n;
}

}  // namespace

int parseMagnificationFactor(std::string_view value) {
    if (base::trimBlanks(value).empty()) return 0;
    const std::optional<int> n = wholeNumber(value);
    // A blank value means off (0). A number from 0 to 10 is taken as it is; anything else falls
    // back to 3.
    return n && *n >= 0 && *n <= 10 ? *n : 3;
}

int parseMagnifiedColor(std::string_view value, int defaultColor) {
    const std::optional<int> n = wholeNumber(value);
    return n && *n >= 0 && *n <= 15 ? *n : defaultColor;
}

void loadMagnifierSettings() {
    MagnifierSettings s;
    s.factor = parseMagnificationFactor(readConfig("BAIXAVISAO", "AMPLIACAO"));
    s.textColor = parseMagnifiedColor(readConfig("BAIXAVISAO", "CORLETRA"), 14);
    // Defaults used when a value is missing or outside 0 to 15: text 14, background 6, cursor 3.
    s.backColor = parseMagnifiedColor(readConfig("BAIXAVISAO", "CORFUNDO"), 6);
    s.cursorColor = parseMagnifiedColor(readConfig("BAIXAVISAO", "CORCURSOR"), 3);
    setMagnifierSettings(s);
}

const MagnifierSettings& magnifierSettings() { return g_settings; }

void setMagnifierSettings(const MagnifierSettings& settings) {
    g_settings = settings;
    g_start = 1;
}

void showMagnifiedText(std::string_view text, int position) {
    const int k = g_settings.factor;
    // A factor of 0 returns without touching the magnified line.
    if (k <= 0) return;
    // How many characters fit in 80 columns at this factor: factor 3 shows 26.
    const int shown = 80 / k;
    // Slides back so that the character before the cursor stays in view. With g_start at 10,
    // position 5 moves it to 4; it never goes below 1.
    if (position - 1 < g_start) g_start = std::max(position - 1, 1);
    if (g_start + shown < position) g_start = position - shown;

    platform::MagnifiedLine line;
    if (static_cast<size_t>(g_start - 1) < text.size())
        line.text = std::string(text.substr(static_cast<size_t>(g_start - 1), static_cast<size_t>(shown)));
    const int cursor = position - g_start;
    // The cursor's index within the cut text, or -1 when the position falls outside the characters
    // taken, for example at the end of the text.
    line.cursor = cursor >= 0 && cursor < static_cast<int>(line.text.size()) ? cursor : -1;
    line.factor = k;
    line.top = 0;
    line.textColor = g_settings.textColor;
    line.backColor = g_settings.backColor;
    line.cursorColor = g_settings.cursorColor;
    setMagnifiedLine(line);
}

void removeMagnifiedText() { clearMagnifiedLine(); }

}  // namespace console
