#pragma once

// Pictures: a 32-bit image type, our own BMP reader and writer, PNG and JPEG readers, PNG
// output for screenshots, and the copies and stretches that compose slides. Every header field
// is checked and every size computed in 64 bits before any pixel is allocated, because
// pictures come inside games from anywhere.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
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
// PNG through libpng (any colour type and depth, transparency kept as alpha) and JPEG
// through libjpeg (grey, colour and CMYK), both refused before decoding when a side exceeds
// kMaxPictureSide. A file cut short or corrupt gives a message, never a half picture.
base::Expected<Picture, std::string> readPng(std::span<const uint8_t> bytes);
base::Expected<Picture, std::string> readJpeg(std::span<const uint8_t> bytes);

enum class PictureFormat { Unknown, Bmp, Png, Jpeg };
// By the name's extension in any case: ".bmp", ".png", ".jpg" or ".jpeg".
PictureFormat pictureFormatOf(std::string_view name);
// Reads a picture file in the format its extension names. Only regular files are read, so a
// name in a game that points at a FIFO or a device never blocks.
base::Expected<Picture, std::string> readPictureFile(const std::string& systemPath);

// How pixels land on a target: as they are, blended over it by their alpha (the result is
// opaque), or as a framebuffer wants them (0x00RRGGBB, alpha dropped).
enum class PixelMode { Copy, Blend, Frame };
// A block of pixels to draw on: a picture or the window's framebuffer.
struct PixelTarget {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};
inline PixelTarget targetOf(Picture& picture) {
    return {picture.pixels.data(), picture.width, picture.height};
}
// The rectangle x, y, w, h of `source` to the same place of `target`, both clipped.
void copyRect(const Picture& source, PixelTarget target, int x, int y, int w, int h, PixelMode mode);
// All of `source` at x, y of `target`, at its own size, clipped.
void drawPicture(const Picture& source, PixelTarget target, int x, int y, PixelMode mode);
// All of `source` scaled (nearest pixel) into the rectangle x, y, w, h of `target`, clipped.
void stretchPicture(const Picture& source, PixelTarget target, int x, int y, int w, int h, PixelMode mode);
// A new picture of width × height filled with `colour` (0xAARRGGBB); empty when a side is
// outside 1..kMaxPictureSide.
Picture makePicture(int width, int height, uint32_t colour);

// A 24-bit BMP of the picture.
std::vector<uint8_t> writeBmp(const Picture& picture);
// Writes a PNG (RGBA); false with a message when the file cannot be written.
base::Expected<void, std::string> writePng(const Picture& picture, const std::string& systemPath);

}  // namespace platform
