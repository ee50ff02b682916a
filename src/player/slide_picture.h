#pragma once

// Composing a slide: background colour, picture layers, the text block and the figure, in one
// picture as wide as the window's client area and 42 pixels less high (the bottom row stays
// for the answer), then shown with its transition effect as the console's picture.

#include <string_view>
#include <utility>

#include "model/game.h"
#include "platform/picture.h"

namespace player {

// The console colour (0..15) of a colour name ("PRETO", "azul", "15", ...); unknown is 0.
int colourIndex(std::string_view name);
// Where a block of w × h goes on a W × H picture for a position such as "centro esquerda".
std::pair<int, int> placeBlock(std::string_view position, int W, int H, int w, int h);
// Composes slide `slideNumber` of place `place` of `game` (the current folder is the game's
// folder) without showing it.
platform::Picture composeSlide(const model::TJogo& game, int place, int slideNumber);
// Composes and shows it: the effect (transitionEffect), then the picture overlay at 0,0.
// "minitela" only composes. Where pictures are not seen (a terminal), the slide's title and
// lines are written as text on the rows above the answer row instead.
void drawSlide(const model::TJogo& game, int place, int slideNumber, std::string_view effect);

}  // namespace player
