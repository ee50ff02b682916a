#pragma once

// The console's face: chosen by fontconfig, loaded by FreeType at the cell size, and turned
// into one cell-sized coverage mask per code page 1252 byte. Only the renderer uses it, so
// the FreeType and fontconfig types stay inside font.cpp.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/renderer.h"

namespace platform {

class CellFont {
public:
    // Finds the requested face, or a monospace one when it is missing or proportional, and
    // sizes it so that a cell holds the face's whole Windows height.
    static base::Expected<std::unique_ptr<CellFont>, std::string> open(const FontRequest& request);
    ~CellFont();
    CellFont(const CellFont&) = delete;
    CellFont& operator=(const CellFont&) = delete;

    const CellMetrics& metrics() const { return m_metrics; }
    const std::string& family() const { return m_family; }
    bool monospace() const { return m_monospace; }

    // The glyph of a byte as metrics().width × metrics().height coverage values (0..255,
    // top-down rows), already placed in its cell; nullptr when the byte draws nothing
    // (control bytes, blanks, characters the face lacks). Built on first use.
    const uint8_t* coverage(uint8_t byte);

private:
    struct Face;
    CellFont() = default;
    void renderGlyph(uint8_t byte);

    std::unique_ptr<Face> m_face;
    CellMetrics m_metrics;
    std::string m_family;
    bool m_monospace = false;
    // 256 masks side by side, and whether each has been built and holds any ink.
    std::vector<uint8_t> m_masks;
    std::array<uint8_t, 256> m_state{};
};

}  // namespace platform
