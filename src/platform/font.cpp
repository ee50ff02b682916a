#include "platform/font.h"

#include "platform/font_match.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "base/text.h"

namespace platform {

namespace {

// Cells outside these bounds would make framebuffers of gigabytes or glyphs of no pixels;
// the settings may hold anything, so the font clamps rather than trusting them.
constexpr int kMinCellSide = 2;
constexpr int kMaxCellWidth = 64;
constexpr int kMaxCellHeight = 128;

enum GlyphState : uint8_t { kUnbuilt = 0, kBlank = 1, kInk = 2 };

// What fontconfig offers for one family name.
struct Candidate {
    std::string file;
    int index = 0;
    std::string family;
    bool monospace = false;
    bool embolden = false;
};

// The settings give weights as Windows does (100..900, 0 for "don't care").
int fontconfigWeight(int weight) {
    if (weight <= 0) weight = 400;
    return FcWeightFromOpenType(std::clamp(weight, 1, 1000));
}

// The spacing fontconfig measured for the font itself. The matched pattern cannot tell: it
// carries over what was asked for (spacing=mono) when the font has no spacing of its own.
bool listedAsMonospace(const std::string& file, int index) {
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_SPACING, nullptr);
    bool monospace = false;
    if (pattern && objects) {
        FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file.c_str()));
        FcPatternAddInteger(pattern, FC_INDEX, index);
        if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
            for (int i = 0; i < fonts->nfont && !monospace; ++i) {
                int spacing = FC_PROPORTIONAL;
                if (FcPatternGetInteger(fonts->fonts[i], FC_SPACING, 0, &spacing) == FcResultMatch)
                    monospace = spacing == FC_MONO || spacing == FC_CHARCELL;
            }
            FcFontSetDestroy(fonts);
        }
    }
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    return monospace;
}

std::optional<Candidate> matchFamily(const std::string& utf8Family, int fcWeight) {
    auto m = matchFontFace(utf8Family, fcWeight, true);
    if (!m) return std::nullopt;
    return Candidate{m->file, m->index, m->family, listedAsMonospace(m->file, m->index), m->embolden};
}

}  // namespace

struct CellFont::Face : FreeTypeFace {};

CellFont::~CellFont() = default;

base::Expected<std::unique_ptr<CellFont>, std::string> CellFont::open(const FontRequest& request) {
    if (!FcInit())
        return base::unexpected(
            base::cp1252("Não foi possível iniciar a configuração de fontes (fontconfig)."));
    auto face = std::make_unique<Face>();
    if (FT_Init_FreeType(&face->library) != 0) {
        face->library = nullptr;
        return base::unexpected(base::cp1252("Não foi possível iniciar o desenho de letras (FreeType)."));
    }

    // The face asked for, then whatever fontconfig calls monospace; a proportional face only
    // when the machine has no monospace one at all, since the cells still line it up.
    const int weight = fontconfigWeight(request.weight);
    std::vector<Candidate> candidates;
    if (!request.face.empty())
        if (auto c = matchFamily(base::toUtf8(request.face), weight)) candidates.push_back(*c);
    if (auto c = matchFamily("monospace", weight)) candidates.push_back(*c);

    std::optional<Candidate> chosen;
    for (int pass = 0; pass < 2 && !chosen; ++pass) {
        for (const Candidate& c : candidates) {
            FT_Face loaded = nullptr;
            if (FT_New_Face(face->library, c.file.c_str(), c.index, &loaded) != 0) continue;
            const bool monospace = c.monospace || FT_IS_FIXED_WIDTH(loaded);
            if (!FT_IS_SCALABLE(loaded) || (pass == 0 && !monospace)) {
                FT_Done_Face(loaded);
                continue;
            }
            face->face = loaded;
            chosen = c;
            chosen->monospace = monospace;
            break;
        }
    }
    if (!chosen)
        return base::unexpected(
            base::cp1252("Nenhuma fonte utilizável foi encontrada para a janela do console."));

    auto font = std::unique_ptr<CellFont>(new CellFont());
    font->m_metrics.width = std::clamp(request.cellWidth, kMinCellSide, kMaxCellWidth);
    font->m_metrics.height = std::clamp(request.cellHeight, kMinCellSide, kMaxCellHeight);
    font->m_family = chosen->family.empty() && face->face->family_name ? face->face->family_name
                                                                        : chosen->family;
    font->m_monospace = chosen->monospace;
    face->embolden = chosen->embolden;

    // Sizes are cell heights, as Windows makes them: the face's Windows ascent and descent
    // together fill the cell, whatever its nominal em size says.
    FT_Face f = face->face;
    const double unitsPerEm = f->units_per_EM > 0 ? f->units_per_EM : 2048;
    double ascentUnits = 0;
    double descentUnits = 0;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascentUnits = os2->usWinAscent;
        descentUnits = os2->usWinDescent;
    } else if (f->ascender - f->descender > 0) {
        ascentUnits = f->ascender;
        descentUnits = -f->descender;
    } else {
        ascentUnits = unitsPerEm * 0.8;
        descentUnits = unitsPerEm * 0.2;
    }
    const int cellWidth = font->m_metrics.width;
    const int cellHeight = font->m_metrics.height;
    const double yPpem = cellHeight * unitsPerEm / (ascentUnits + descentUnits);

    // The face is squeezed or stretched sideways so that one advance is one cell.
    FT_Fixed advanceUnits = 0;
    for (char32_t probe : {U'0', U'M'}) {
        FT_UInt index = FT_Get_Char_Index(f, probe);
        if (index && FT_Get_Advance(f, index, FT_LOAD_NO_SCALE, &advanceUnits) == 0 && advanceUnits > 0)
            break;
        advanceUnits = 0;
    }
    if (advanceUnits <= 0) advanceUnits = f->max_advance_width > 0 ? f->max_advance_width : unitsPerEm / 2;
    const double xPpem = cellWidth * unitsPerEm / static_cast<double>(advanceUnits);

    auto toF26Dot6 = [](double v) { return static_cast<FT_F26Dot6>(std::max(64.0, std::round(v * 64))); };
    if (FT_Set_Char_Size(f, toF26Dot6(xPpem), toF26Dot6(yPpem), 72, 72) != 0)
        return base::unexpected(base::cp1252("A fonte do console não aceita o tamanho pedido."));

    // The baseline sits at the scaled Windows ascent, kept inside the cell.
    const double ascentPixels = ascentUnits * f->size->metrics.y_scale / 65536.0 / 64.0;
    font->m_metrics.ascent = std::clamp(static_cast<int>(std::lround(ascentPixels)), 1, cellHeight - 1);

    font->m_face = std::move(face);
    font->m_masks.assign(static_cast<size_t>(cellWidth) * cellHeight * 256, 0);
    return font;
}

const uint8_t* CellFont::coverage(uint8_t byte) {
    if (m_state[byte] == kUnbuilt) renderGlyph(byte);
    if (m_state[byte] == kBlank) return nullptr;
    return m_masks.data() + static_cast<size_t>(byte) * m_metrics.width * m_metrics.height;
}

void CellFont::renderGlyph(uint8_t byte) {
    m_state[byte] = kBlank;
    if (byte < 32) return;  // control bytes have no picture in the console
    FT_Face f = m_face->face;
    const FT_UInt index = FT_Get_Char_Index(f, base::cp1252ToUnicode(byte));
    if (index == 0) return;
    if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0) return;
    if (m_face->embolden) FT_GlyphSlot_Embolden(f->glyph);
    if (f->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return;

    const FT_Bitmap& bitmap = f->glyph->bitmap;
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    if (!mono && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return;
    const int cellWidth = m_metrics.width;
    const int cellHeight = m_metrics.height;
    const int glyphWidth = static_cast<int>(bitmap.width);
    const int glyphRows = static_cast<int>(bitmap.rows);

    // A glyph that leans out of its cell is pulled back in when it fits, so that neighbours
    // never cut its ink; a glyph wider than the cell is centred and loses both edges.
    int left = f->glyph->bitmap_left;
    if (glyphWidth <= cellWidth)
        left = std::clamp(left, 0, cellWidth - glyphWidth);
    else
        left = (cellWidth - glyphWidth) / 2;
    const int top = m_metrics.ascent - f->glyph->bitmap_top;

    uint8_t* mask = m_masks.data() + static_cast<size_t>(byte) * cellWidth * cellHeight;
    bool ink = false;
    for (int r = 0; r < glyphRows; ++r) {
        const int y = top + r;
        if (y < 0 || y >= cellHeight) continue;
        // A negative pitch means the rows are stored bottom-up.
        const ptrdiff_t sourceRow = bitmap.pitch >= 0 ? r : glyphRows - 1 - r;
        const unsigned char* source = bitmap.buffer + sourceRow * std::abs(bitmap.pitch);
        for (int c = 0; c < glyphWidth; ++c) {
            const int x = left + c;
            if (x < 0 || x >= cellWidth) continue;
            const uint8_t value = mono ? ((source[c >> 3] >> (7 - (c & 7))) & 1 ? 255 : 0) : source[c];
            mask[static_cast<size_t>(y) * cellWidth + x] = value;
            ink |= value != 0;
        }
    }
    if (ink) m_state[byte] = kInk;
}

}  // namespace platform
