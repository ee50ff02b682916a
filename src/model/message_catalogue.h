#pragma once

// The compiled-in table behind the message operations; only messages.cpp reads it.

#include <span>
#include <string_view>

namespace model {

struct MessageSource {
    std::string_view code;
    std::string_view utf8Text;
};

// Every entry, in catalogue order.
std::span<const MessageSource> messageSources();

}  // namespace model
