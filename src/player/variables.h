#pragma once

// Script variables inside the texts of a game: "$NOME" in a slide line, a media name, an
// expected answer or a go-to target stands for the value of that script variable.

#include <string>
#include <string_view>

namespace player {

// The first "$" reference only: the name runs to the next "." or the end (a "." that ended
// it stays); replaced by the variable's value, empty when unset.
std::string substituteOne(std::string_view text);
// Every reference, from the end of the text towards its start; the name is the longest run
// of letters, digits and "_"; a reference whose value is empty stays as written.
std::string substituteAll(std::string_view text);

}  // namespace player
