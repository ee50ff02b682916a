#pragma once

// Presenting a place: its slides one after another with their media and speech, the keys
// that move between them, and the answer typed on the last one.

#include <string>
#include <string_view>

#include "model/game.h"

namespace player {

struct PlaceResult {
    int key = 27;  // 13 Enter (or an automatic end), 27 Esc
    std::string answer;
};

// Presents place `place` of `game` (whose folder is the current one).
PlaceResult showPlace(const model::TJogo& game, int place);
// The timed advance of a slide ("3S", "500MS", "5BIPS"): the last key pressed meanwhile, or a
// space when none was.
int timedAdvance(std::string_view rule);

}  // namespace player
