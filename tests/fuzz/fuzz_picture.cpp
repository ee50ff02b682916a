// Pictures inside games come from anywhere: any bytes given to the PNG and JPEG readers either
// read as a picture within our limits or give a reason, never a crash or an allocation the
// header alone asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/picture.h"

namespace {

void check(const base::Expected<platform::Picture, std::string>& picture) {
    if (!picture) {
        if (picture.error().empty()) std::abort();
        return;
    }
    if (picture->width < 1 || picture->width > platform::kMaxPictureSide || picture->height < 1 ||
        picture->height > platform::kMaxPictureSide)
        std::abort();
    if (picture->pixels.size() != static_cast<size_t>(picture->width) * picture->height) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    check(platform::readPng(bytes));
    check(platform::readJpeg(bytes));
    return 0;
}
