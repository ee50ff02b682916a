#include "player/variables.h"

// Placeholder until the play loop lands.
namespace player {

std::string substituteOne(std::string_view text) { return std::string(text); }
std::string substituteAll(std::string_view text) { return std::string(text); }

}  // namespace player
