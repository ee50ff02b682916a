#include "player/variables.h"

#include <algorithm>

#include "script/ovscript.h"

namespace player {

namespace {

bool isNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string substituteOne(std::string_view text) {
    const size_t dollar = text.find('$');
    if (dollar == std::string_view::npos) return std::string(text);
    size_t end = text.find('.', dollar + 1);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view name = text.substr(dollar + 1, end - dollar - 1);
    // The host reads a variable by evaluating "$_ := $" and the name: a "name" with blanks or
    // operators from a game's text would be evaluated as an expression, calls included. Only a
    // real variable name is asked for; anything else names no variable and stands for nothing.
    const bool isName = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return isNameByte(static_cast<unsigned char>(c));
    });
    const std::string value = isName ? script::getScriptVariable(name) : std::string();
    std::string out(text.substr(0, dollar));
    out += value;
    out += text.substr(end);
    return out;
}

std::string substituteAll(std::string_view text) {
    std::string out(text);
    // From the end, so that an inserted value is never examined again: a value holding "$"
    // cannot pull in further variables.
    for (size_t at = out.rfind('$'); at != std::string::npos; at = at == 0 ? std::string::npos : out.rfind('$', at - 1)) {
        size_t end = at + 1;
        while (end < out.size() && isNameByte(static_cast<unsigned char>(out[end]))) ++end;
        if (end == at + 1) continue;
        const std::string value = script::getScriptVariable(std::string_view(out).substr(at + 1, end - at - 1));
        if (!value.empty()) out.replace(at, end - at, value);
    }
    return out;
}

}  // namespace player
