#pragma once

// The one software renderer: draws the console's cells (runs of equal attribute, colours
// through the colour map and the palette), the caret and the picture overlay into a 32-bit
// framebuffer that the window backend shows and screenshots save. Glyphs come from FreeType,
// the face from fontconfig.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/display.h"
#include "platform/picture.h"

namespace platform {

// The 16 colours of the console's palette (0xRRGGBB).
extern const std::array<uint32_t, 16> kPalette;
// The colour a logical colour is painted in: palette[map[colour]], black for a map entry
// outside 0..15.
uint32_t paletteColor(const int* colorMap, int logical);

struct FontRequest {
    std::string face = "Lucida Console";  // asked of fontconfig; any monospace face will do
    int cellWidth = 13;                   // pixels
    int cellHeight = 28;                  // pixels: the size of the font, as cell height
    int weight = 700;                     // 100..900, as the settings give it
};

struct CellMetrics {
    int width = 0;   // pixels per column
    int height = 0;  // pixels per row
    int ascent = 0;  // baseline from the top of a cell
};

class Renderer {
public:
    // Finds and loads the face; fails (with a message) only when no usable font exists at all.
    static base::Expected<std::unique_ptr<Renderer>, std::string> create(const FontRequest& request);
    virtual ~Renderer() = default;

    virtual CellMetrics metrics() const = 0;
    // The face fontconfig chose (its family name), for messages and tests.
    virtual std::string faceName() const = 0;
    // False only when the machine has no monospace face and a proportional one stands in.
    virtual bool monospace() const = 0;

    // 80 × cell width by 25 × cell height pixels, 0x00RRGGBB.
    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::vector<uint32_t>& pixels() const { return m_pixels; }
    std::vector<uint32_t>& pixels() { return m_pixels; }

    // Paints the rows in `dirtyRows` (all rows when `everything`), then the caret and the
    // picture overlay. While text painting is suspended (a video is playing over the window)
    // the cells are left alone and only the overlay is drawn.
    virtual void render(const ScreenView& view, uint32_t dirtyRows, bool everything) = 0;
    void setTextSuspended(bool suspended) { m_textSuspended = suspended; }
    bool textSuspended() const { return m_textSuspended; }

    // The framebuffer as a picture (opaque), for screenshots.
    Picture snapshot() const;

protected:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
    bool m_textSuspended = false;
};

}  // namespace platform
