#pragma once

// The magnified line for low-vision users: while a field is edited or a menu item is current,
// its text is also drawn enlarged across the top of the window. The factor and the colours
// come from section BAIXAVISAO of the settings, read when speech starts.

#include <string_view>

namespace console {

struct MagnifierSettings {
    int factor = 0;  // 0: no magnified line; otherwise 1..10
    int textColor = 14;
    int backColor = 6;
    int cursorColor = 3;
};

// AMPLIACAO: absent or empty is 0 (off); a value that is not a number or lies outside 0..10
// gives 3.
int parseMagnificationFactor(std::string_view value);
// A colour 0..15; anything else (empty included) gives `defaultColor`.
int parseMagnifiedColor(std::string_view value, int defaultColor);

// Reads BAIXAVISAO / AMPLIACAO, CORLETRA, CORFUNDO and CORCURSOR and keeps them; the line
// starts again from the text's beginning.
void loadMagnifierSettings();
const MagnifierSettings& magnifierSettings();
void setMagnifierSettings(const MagnifierSettings& settings);

// Shows `text` with the cursor at `position` (1-based) in the magnified line; nothing when the
// factor is 0. The line shows 80 ÷ factor characters from a start that follows the cursor.
void showMagnifiedText(std::string_view text, int position);
// Takes the line away (the window is repainted without it).
void removeMagnifiedText();

}  // namespace console
