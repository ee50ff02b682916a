#pragma once

// Transition effects: the composed slide revealed on the window piece by piece (strips,
// sides, growing, diagonal, random squares), paced by the console's delay.

#include <string_view>

#include "platform/picture.h"

namespace player {

// Reveals `source` (the slide picture, drawn at 0,0 of the window) with the named effect;
// an unknown name copies it at once.
void transitionEffect(std::string_view name, const platform::Picture& source);

}  // namespace player
