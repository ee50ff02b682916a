#include "player/slide_picture.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "console/console.h"
#include "model/game.h"
#include "platform/renderer.h"
#include "platform/text_drawing.h"
#include "player/effects.h"
#include "player/variables.h"

namespace player {

namespace {

// The bottom text row stays visible under the slide for the answer.
constexpr int kAnswerRowPixels = 42;
// Written as text, the slide has the rows above the answer row.
constexpr int kTextRows = 24;
constexpr int kTextColumns = 80;
// Blocks are kept this far above the picture's bottom edge.
constexpr int kBottomMargin = 30;

struct ColourName {
    const char* name;
    int colour;
};

constexpr ColourName kColours[] = {
    {"PRETO", 0},     {"PRETA", 0},   {"BLACK", 0},    {"AZUL", 1},      {"BLUE", 1},
    {"VERDE", 2},     {"GREEN", 2},   {"CIANO", 3},    {"CYAN", 3},      {"VERMELHO", 4},
    {"VERMELHA", 4},  {"RED", 4},     {"ROXO", 5},     {"ROXA", 5},      {"MAGENTA", 5},
    {"MARROM", 6},    {"BROWN", 6},   {"CINZA", 7},    {"GRAY", 7},      {"AMARELO", 14},
    {"AMARELA", 14},  {"YELLOW", 14}, {"BRANCO", 15},  {"BRANCA", 15},   {"WHITE", 15},
};

bool blank(std::string_view text) { return base::trimBlanks(text).empty(); }

std::string backgroundName(const model::TJogo& game, const model::TLugar* lugar) {
    if (lugar && !blank(lugar->corFundo)) return lugar->corFundo;
    if (!blank(game.corFundo)) return game.corFundo;
    return "PRETO";
}

// Slides whose place names no letter colour take the game's, so that a new game's white on
// black is not drawn black on black.
const std::string& letterColourName(const model::TJogo& game, const model::TLugar& lugar) {
    return blank(lugar.corLetra) ? game.corLetra : lugar.corLetra;
}

// `text` in rows of at most `width` characters, broken at blanks where it can.
void appendWrapped(std::vector<std::string>& rows, const std::string& text, size_t width) {
    std::string_view rest = text;
    do {
        if (rest.size() <= width) {
            rows.emplace_back(rest);
            return;
        }
        size_t cut = rest.substr(0, width + 1).rfind(' ');
        if (cut == std::string_view::npos || cut == 0) cut = width;
        rows.push_back(base::trimRight(std::string(rest.substr(0, cut))));
        rest.remove_prefix(cut);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    } while (!rest.empty());
}

// Where pictures are not seen (a terminal, and a braille display that follows it), the slide
// is written as text above the answer row: its title, a blank row, its lines, in the slide's
// colours. What does not fit is left out; speech still says it all.
void writeSlideText(const model::TJogo& game, int place, int slideNumber) {
    const model::TLugar* lugar = game.lugar(place);
    const model::TSlide* slide = lugar && slideNumber <= lugar->nSlides ? lugar->slide(slideNumber) : nullptr;
    std::vector<std::string> rows;
    if (slide) {
        if (!blank(slide->titulo)) {
            appendWrapped(rows, std::string(base::trimBlanks(slide->titulo)), kTextColumns);
            rows.emplace_back();
        }
        size_t lines = slide->linhas.size();
        while (lines > 0 && blank(slide->linhas[lines - 1])) --lines;
        for (size_t i = 0; i < lines; ++i) appendWrapped(rows, base::trimRight(substituteAll(slide->linhas[i])), kTextColumns);
    }

    const uint8_t saved = console::textAttribute();
    const int background = colourIndex(backgroundName(game, lugar));
    int letters = lugar ? colourIndex(letterColourName(game, *lugar)) : 15;
    // Letters the colour of the background would be a blank screen in a terminal as well.
    if (letters == background) letters = background == 15 ? 0 : 15;
    console::setBackColor(background);
    console::setForeColor(letters);
    for (int row = 1; row <= kTextRows; ++row) {
        console::moveCursor(1, row);
        console::clearToLineEnd();
        if (row <= static_cast<int>(rows.size())) console::write(rows[size_t(row - 1)]);
    }
    console::setBackColor(saved >> 4);
    console::setForeColor(saved & 15);
    console::moveCursor(1, kTextRows + 1);
}

uint32_t paletteArgb(int colour) { return 0xFF000000u | platform::paletteColor(nullptr, colour); }

// A picture file named in a game, when it is a readable picture; missing, unreadable and
// foreign files are skipped without a word, as the slide has always skipped them.
std::optional<platform::Picture> readGamePicture(std::string_view name) {
    if (blank(name)) return std::nullopt;
    const std::string path = base::resolveExisting(name);
    if (platform::pictureFormatOf(path) == platform::PictureFormat::Unknown) return std::nullopt;
    auto picture = platform::readPictureFile(path);
    if (!picture || picture->empty()) return std::nullopt;
    return std::move(*picture);
}

// A background layer: JPEG and PNG are stretched over the whole picture; a BMP takes the
// picture's place, its size included.
void drawLayer(platform::Picture& picture, const std::string& rawName) {
    const std::string name = substituteOne(rawName);
    if (platform::pictureFormatOf(name) == platform::PictureFormat::Unknown) return;
    auto layer = readGamePicture(name);
    if (!layer) return;
    if (platform::pictureFormatOf(name) == platform::PictureFormat::Bmp) {
        picture = std::move(*layer);
        return;
    }
    // An opaque layer (every JPEG, most PNGs) covers what is under it: copied, not blended,
    // and the rows an enlargement repeats are copied whole.
    const bool opaque = platform::pictureFormatOf(name) == platform::PictureFormat::Jpeg ||
                        std::all_of(layer->pixels.begin(), layer->pixels.end(),
                                    [](uint32_t p) { return (p >> 24) == 0xFF; });
    platform::stretchPicture(*layer, platform::targetOf(picture), 0, 0, picture.width, picture.height,
                             opaque ? platform::PixelMode::Copy : platform::PixelMode::Blend);
}

}  // namespace

int colourIndex(std::string_view name) {
    const std::string upper = base::upperCaseText(base::trimBlanks(name));
    if (upper.empty()) return 0;
    if (upper[0] >= '0' && upper[0] <= '9') {
        int value = 0;
        const auto [end, error] = std::from_chars(upper.data(), upper.data() + upper.size(), value);
        if (error != std::errc() || end != upper.data() + upper.size() || value > 15) return 0;
        return value;
    }
    for (const ColourName& c : kColours)
        if (upper == c.name) return c.colour;
    return 0;
}

std::pair<int, int> placeBlock(std::string_view position, int W, int H, int w, int h) {
    const std::string where = base::upperCaseText(position);
    auto has = [&where](const char* word) { return where.find(word) != std::string::npos; };
    int x = 0, y = 0;
    if (has("ESQUERDA"))
        x = (W / 2 - w) / 2;
    else if (has("DIREITA"))
        x = W / 2 + (W / 2 - w) / 2;
    else
        x = (W - w) / 2;
    if (x < 0) x = 0;
    if (w + x >= W) x = W - w - 1;

    if (has("CIMA"))
        y = (H / 2 - h) / 2;
    else if (has("BAIXO"))
        y = H / 2 + (H / 2 - h) / 2;
    else
        y = (H - h) / 2;
    if (y < 0) y = 0;
    if (h + y >= H - kBottomMargin) y = H - h - kBottomMargin - 1;
    return {x, y};
}

platform::Picture composeSlide(const model::TJogo& game, int place, int slideNumber) {
    const model::TLugar* lugar = game.lugar(place);
    const int width = std::max(console::windowPixelWidth(), 1);
    const int height = std::max(console::windowPixelHeight() - kAnswerRowPixels, 1);

    platform::Picture picture =
        platform::makePicture(width, height, paletteArgb(colourIndex(backgroundName(game, lugar))));
    if (!lugar) return picture;

    for (const std::string* layer : {&game.fundo, &lugar->fundo, &lugar->imagemA, &lugar->imagemB})
        drawLayer(picture, *layer);

    const model::TSlide* slide = slideNumber <= lugar->nSlides ? lugar->slide(slideNumber) : nullptr;
    if (!slide) return picture;

    // The figure's name is used as written, without variables.
    std::optional<platform::Picture> figure;
    if (platform::pictureFormatOf(slide->figura) != platform::PictureFormat::Unknown)
        figure = readGamePicture(slide->figura);

    const std::string& letterColour = letterColourName(game, *lugar);
    platform::TextStyle style{game.fonte.nome, game.fonte.tamanho, game.fonte.negrito};
    platform::TextFace* face = platform::sharedTextFace(style);

    int blockWidth = 0, lineHeight = 0, lastLine = 0;
    for (size_t i = 0; i < slide->linhas.size(); ++i) {
        if (face) blockWidth = std::max(blockWidth, face->textWidth(slide->linhas[i]));
        if (!slide->linhas[i].empty()) lastLine = static_cast<int>(i) + 1;
    }
    // A line and a half of the letters' own height, as the slides have always been spaced.
    if (face) lineHeight = 3 * face->cellHeight() / 2;
    const int blockHeight = lineHeight * lastLine;

    const std::string textPosition =
        !blank(slide->posicaoTexto) ? slide->posicaoTexto : figure ? std::string("esquerda") : std::string("centro");
    const std::string figurePosition =
        !blank(slide->posicaoFigura) ? slide->posicaoFigura : blockWidth > 0 ? std::string("direita") : std::string("centro");

    const auto [textX, textY] = placeBlock(textPosition, picture.width, picture.height, blockWidth, blockHeight);
    if (face) {
        const uint32_t colour = platform::paletteColor(nullptr, colourIndex(letterColour));
        for (size_t i = 0; i < slide->linhas.size(); ++i) {
            if (slide->linhas[i].empty()) continue;
            face->draw(platform::targetOf(picture), textX, textY + static_cast<int>(i) * lineHeight,
                       substituteAll(slide->linhas[i]), colour);
        }
    }
    if (figure) {
        const auto [figureX, figureY] =
            placeBlock(figurePosition, picture.width, picture.height, figure->width, figure->height);
        platform::drawPicture(*figure, platform::targetOf(picture), figureX, figureY, platform::PixelMode::Blend);
    }
    return picture;
}

void drawSlide(const model::TJogo& game, int place, int slideNumber, std::string_view effect) {
    console::moveCursor(1, 25);
    const bool miniature = base::equalsIgnoringCase(base::trimBlanks(effect), "minitela");
    if (!miniature && !console::picturesShown()) {
        // Nothing of a picture would be seen, its transition effect neither.
        writeSlideText(game, place, slideNumber);
        return;
    }
    platform::Picture picture = composeSlide(game, place, slideNumber);
    if (miniature) return;
    if (!base::trimBlanks(effect).empty()) transitionEffect(effect, picture);
    console::setPicture(std::move(picture));
    console::showPicture(0, 0);
}

}  // namespace player
