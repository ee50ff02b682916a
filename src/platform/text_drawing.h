#pragma once

// Text drawn into pictures (the text of slides): the face fontconfig finds for a game's font
// name (Arial, Courier New, Times New Roman and Verdana find their metric-compatible free
// faces), sized as Windows sizes fonts, proportional, with no background behind the letters.
// The FreeType and fontconfig types stay inside text_drawing.cpp.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/picture.h"

namespace platform {

struct TextStyle {
    std::string face;  // code page 1252, as the game names it; empty: the desktop's sans face
    int points = 12;   // the character cell height (ascent plus descent) in points, at 96 dpi
    bool bold = false;
    bool operator==(const TextStyle&) const = default;
};

class TextFace {
public:
    // The face for the style; null only when the machine has no scalable face at all.
    static std::unique_ptr<TextFace> open(const TextStyle& style);
    ~TextFace();
    TextFace(const TextFace&) = delete;
    TextFace& operator=(const TextFace&) = delete;

    const TextStyle& style() const { return m_style; }
    // The family fontconfig chose (UTF-8), for messages and tests.
    const std::string& family() const { return m_family; }
    // Pixels from the top of a line to its baseline, and the whole line's height: the height
    // of any text in this face, "ÁÇ" included, as Windows measures it.
    int ascent() const { return m_ascent; }
    int cellHeight() const { return m_cellHeight; }

    // The advance of the text in pixels.
    int textWidth(std::string_view cp1252);
    // Draws the text with the top of its line at x, y in `colour` (0xRRGGBB), clipped.
    void draw(PixelTarget target, int x, int y, std::string_view cp1252, uint32_t colour);

private:
    struct Face;
    struct Glyph;
    TextFace();
    const Glyph& glyph(uint8_t byte);

    std::unique_ptr<Face> m_face;
    TextStyle m_style;
    std::string m_family;
    int m_ascent = 0;
    int m_cellHeight = 0;
    std::vector<Glyph> m_glyphs;
};

// The face of the style, kept from one call to the next while the style stays the same, since
// every slide of a game asks for the same one. Null as TextFace::open.
TextFace* sharedTextFace(const TextStyle& style);

}  // namespace platform
