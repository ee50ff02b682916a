#pragma once

// Pictures: a 32-bit image type, our own BMP reader and writer, and PNG output for
// screenshots. Every header field of a BMP is checked and every size computed in 64 bits,
// because pictures come inside games from anywhere.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace platform {

// Top-down rows of 0xAARRGGBB pixels (alpha 0xFF for opaque pictures).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool empty() const { return width <= 0 || height <= 0; }
};

// The largest picture we accept (either side), far above any screen.
inline constexpr int kMaxPictureSide = 16384;

// Reads a BMP with a 40-byte info header: 1, 4, 8, 24 or 32 bits per pixel, uncompressed
// (or bit fields for 32 bits), bottom-up or top-down. A message (code page 1252, Portuguese)
// says what is wrong with anything else.
base::Expected<Picture, std::string> readBmp(std::span<const uint8_t> bytes);
base::Expected<Picture, std::string> readBmpFile(const std::string& systemPath);
// A 24-bit BMP of the picture.
std::vector<uint8_t> writeBmp(const Picture& picture);
// Writes a PNG (RGBA); false with a message when the file cannot be written.
base::Expected<void, std::string> writePng(const Picture& picture, const std::string& systemPath);

}  // namespace platform
