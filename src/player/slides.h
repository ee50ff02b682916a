#pragma once

// Presenting a place: its slides one after another with their media and speech, the keys
// that move between them, and the answer typed on the last one.

#include <string>
#include <string_view>

namespace player {

struct PlaceResult {
    int key = 27;  // 13 Enter (or an automatic end), 27 Esc
    std::string answer;
};

PlaceResult showPlace(int place);
// The timed advance of a slide ("3S", "500MS", "5BIPS"): the last key pressed meanwhile, or a
// space when none was.
int timedAdvance(std::string_view rule);

}  // namespace player
