// Any bytes either read as a picture within our limits or give a reason; a picture that reads
// writes back as a BMP that reads as the same picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto picture = platform::readBmp(std::span<const uint8_t>(data, size));
    if (!picture) {
        if (picture.error().empty()) std::abort();
        return 0;
    }
    if (picture->width < 1 || picture->width > platform::kMaxPictureSide ||
        picture->height < 1 || picture->height > platform::kMaxPictureSide)
        std::abort();
    if (picture->pixels.size() != static_cast<size_t>(picture->width) * picture->height)
        std::abort();

    const auto written = platform::writeBmp(*picture);
    auto again = platform::readBmp(written);
    if (!again || again->width != picture->width || again->height != picture->height ||
        again->pixels != picture->pixels)
        std::abort();
    return 0;
}
