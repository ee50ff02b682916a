#pragma once

// What the two users of fonts (the console's cells and the text drawn on slides) share: asking
// fontconfig for a family's face, and holding a FreeType face with its library.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <optional>
#include <string>

namespace platform {

struct FontMatch {
    std::string file;
    int index = 0;
    std::string family;
    bool embolden = false;  // fontconfig found no bold face and asks us to thicken the regular one
};

// fontconfig's best scalable upright face for a family (UTF-8 name) at a fontconfig weight;
// `monospace` asks for a fixed-pitch one. Nothing when no file matches.
std::optional<FontMatch> matchFontFace(const std::string& utf8Family, int fcWeight, bool monospace);

// A face and the library it came from, released together.
struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool embolden = false;

    FreeTypeFace() = default;
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;
    ~FreeTypeFace() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

}  // namespace platform
