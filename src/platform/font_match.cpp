/*
 * Builds a fontconfig query from a family, a weight, upright slant and scalability, plus mono
 * spacing when asked. The configuration and the defaults then fill it in, and the file, face
 * index, family and embolden flag are read off the best match. Both patterns are destroyed before
 * returning.
 */
#include "platform/font_match.h"

#include <fontconfig/fontconfig.h>

namespace platform {

std::optional<FontMatch> matchFontFace(const std::string& utf8Family, int fcWeight, bool monospace) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8Family.c_str()));
    if (monospace) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcPatternAddInteger(pattern, FC_WEIGHT, fcWeight);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Substitution and defaults are applied before matching, as fontconfig expects of a pattern
    // passed to FcFontMatch.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return std::nullopt;

    FontMatch m;
    FcChar8* text = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch && text)
        m.file = reinterpret_cast<const char*>(text);
    if (FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch && text)
        m.family = reinterpret_cast<const char*>(text);
    // When the match carries no index, m.index stays at its default 0.
    FcPatternGetInteger(match, FC_INDEX, 0, &m.index);
    FcBool embolden = FcFalse;
    if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch) m.embolden = embolden == FcTrue;
    FcPatternDestroy(match);
    // A match without a file path gives FreeType nothing to open, so it counts as no match.
    if (m.file.empty()) return std::nullopt;
    return m;
}

}  // namespace platform
