/*
 * Checks reading and writing BMP files, reading PNG and JPEG, choosing a reader by file extension,
 * and drawing pictures onto other pictures. Inputs are built in memory: BMPs by build() from a Bmp
 * description, PNGs through libpng's simplified API, and JPEGs through libjpeg. Each is read back
 * and compared pixel by pixel, with near() allowing for lossy rounding. Malformed-input cases
 * spoil one header field of a file that otherwise reads, then look for a fragment of the error
 * text. AddressSpaceCap lowers RLIMIT_AS around reads of files claiming huge sizes, so allocating
 * before validating shows up as bad_alloc. PictureFiles gives each test its own temporary folder.
 */
#include "platform/picture.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include <cstdio>
#include <jpeglib.h>

#include "base/text.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Pixels are 0xAARRGGBB words, and these constants are fully opaque.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

// Packs channels with alpha forced to 0xFF; for example rgbOf(10, 200, 30) is 0xFF0AC81E.
constexpr uint32_t rgbOf(int r, int g, int b) {
    return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// Writes low byte first, the little-endian order BMP headers use; put32 writes the low half first,
// so 54 becomes 36 00 00 00.
void put16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Overwrites an existing field in place, for spoiling a built file; at must leave room for the two
// (or four) bytes written.
void poke16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void poke32(Bytes& b, size_t at, uint32_t v) {
    poke16(b, at, v & 0xFFFF);
    poke16(b, at + 2, v >> 16);
}

// What goes into a test BMP. The rows are given as the file holds them (first row first,
// which is the bottom one unless the height is negative); each is padded to four bytes here.
struct Bmp {
    // Signed, as in the file; the 1-bit case uses width 9 to make a row's bits cross into a second
    // byte.
    int32_t width = 1;
    // A negative height means the rows are stored top-down.
    int32_t height = 1;
    uint16_t bitsPerPixel = 24;
    // The cases use 0 for plain pixels and 3 for bit fields with masks.
    uint32_t compression = 0;
    // 0 lets the table size follow the bit depth: the 8-bit case with no count expects all 256
    // entries.
    uint32_t colorsUsed = 0;
    // Given in red, green, blue order: the "usual places" case turns bytes 56 34 12 00 into
    // 0xFF123456.
    std::vector<uint32_t> masks = {};    // written after the info header
    std::vector<uint32_t> palette = {};  // 0xRRGGBB, written as blue, green, red, 0
    // Raw row bytes without padding; build() adds it.
    std::vector<Bytes> rows = {};
    // The gap is filled with 0xEE so pixels wrongly read from it would not come out black.
    uint32_t gap = 0;  // bytes between the colour table and the pixels
    // False leaves the final row short of its four-byte boundary, which a reader must still
    // accept.
    bool padLastRow = true;
};

Bytes build(const Bmp& bmp) {
    Bytes pixels;
    for (size_t i = 0; i < bmp.rows.size(); ++i) {
        pixels.insert(pixels.end(), bmp.rows[i].begin(), bmp.rows[i].end());
        // Padding the running total works per row because every earlier row already ends on a
        // four-byte boundary.
        if (bmp.padLastRow || i + 1 < bmp.rows.size())
            while (pixels.size() % 4) pixels.push_back(0);
    }
    // 54 is the 14-byte file header plus the 40-byte info header. The 8-bit bases with two colours
    // therefore put their pixels at 54 + 8 = 62.
    const uint32_t offset =
        static_cast<uint32_t>(54 + 4 * bmp.masks.size() + 4 * bmp.palette.size() + bmp.gap);
    Bytes out{'B', 'M'};
    // File size, then four reserved zero bytes, then the pixel offset.
    put32(out, offset + static_cast<uint32_t>(pixels.size()));
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, static_cast<uint32_t>(bmp.width));
    // Stored as its bit pattern, so -2 is written as 0xFFFFFFFE and still reads as -2.
    put32(out, static_cast<uint32_t>(bmp.height));
    put16(out, 1);
    put16(out, bmp.bitsPerPixel);
    put32(out, bmp.compression);
    put32(out, static_cast<uint32_t>(pixels.size()));
    put32(out, 2835);
    put32(out, 2835);
    // Colours used, then colours important, left at 0.
    put32(out, bmp.colorsUsed);
    put32(out, 0);
    for (uint32_t m : bmp.masks) put32(out, m);
    // Each entry is written as a little-endian word of 0x00RRGGBB, which gives bytes blue, green,
    // red, 0.
    for (uint32_t c : bmp.palette) put32(out, c & 0xFFFFFF);
    out.insert(out.end(), bmp.gap, 0xEE);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// Caps the process's address space a little above what it uses now, so that a picture-sized
// allocation fails at once instead of quietly succeeding (and being paged in by the zeroing).
class AddressSpaceCap {
public:
    // The cap is the current virtual size from /proc/self/statm plus the headroom, and never above
    // an existing finite soft limit. If statm can't be read or getrlimit fails, nothing changes
    // and applied() stays false; the tests assert on applied().
    explicit AddressSpaceCap(uint64_t headroomBytes) {
        uint64_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;  // the first field: virtual size in pages
        if (pages == 0 || ::getrlimit(RLIMIT_AS, &m_old) != 0) return;
        // Copying m_old keeps the hard limit, so restoring the higher soft limit later is allowed.
        rlimit capped = m_old;
        capped.rlim_cur = pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) + headroomBytes;
        if (m_old.rlim_cur != RLIM_INFINITY)
            capped.rlim_cur = std::min(capped.rlim_cur, m_old.rlim_cur);
        m_applied = ::setrlimit(RLIMIT_AS, &capped) == 0;
    }
    ~AddressSpaceCap() {
        // Restores the limit only if this object lowered it, so a failed cap never overwrites a
        // limit it did not set.
        if (m_applied) ::setrlimit(RLIMIT_AS, &m_old);
    }
    bool applied() const { return m_applied; }

private:
    rlimit m_old{};
    bool m_applied = false;
};

// A picture that did read yields "(read)", so a search for an expected error fragment fails.
// Errors go through base::toUtf8 so fragments with accents can be matched.
std::string errorOf(const base::Expected<Picture, std::string>& r) {
    return r ? std::string("(read)") : base::toUtf8(r.error());
}

Picture picture(int width, int height, std::vector<uint32_t> pixels) {
    return Picture{width, height, std::move(pixels)};
}

// Needed for the whole-picture comparisons below; sides and every pixel must match.
bool operator==(const Picture& a, const Picture& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// A picture with a different colour in every pixel, all opaque.
Picture pattern(int width, int height) {
    // Red comes from x, green from y, blue from x^y, with alpha always 0xFF. For example
    // pattern(8, 8).at(4, 4) is 0xFF9FDB03.
    Picture p{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels.push_back(0xFF000000u | static_cast<uint32_t>(x * 37 + 11) << 16 |
                               static_cast<uint32_t>(y * 53 + 7) << 8 |
                               static_cast<uint32_t>((x ^ y) * 29 + 3));
    return p;
}

TEST(ReadBmp, DecodesEveryAcceptedLayoutToTopDownOpaquePixels) {
    // In the 1-bit case the second row given is the top one. Its bits 0,1,0,1,... read red, blue,
    // alternately, and its ninth bit, from the next byte, is 0 and so red. In the 4-bit case,
    // index 15 is past the three colours and reads black. For the 5-6-5 fields, red 16 of 31
    // expands to 0x84, about 16 × 255 / 31 rounded. For the 10-bit fields, bytes FF 03 00 20 hold
    // red 0x200, whose top eight bits are 0x80.
    struct Case {
        const char* what;
        Bmp bmp;
        Picture expected;
    } cases[] = {
        {"1 bit, bottom-up, bits crossing into a second byte",
         {.width = 9, .height = 2, .bitsPerPixel = 1, .palette = {0xFF0000, 0x0000FF},
          .rows = {{0b10000000, 0b10000000}, {0b01010101, 0b00000000}}},
         picture(9, 2, {kRed, kBlue, kRed, kBlue, kRed, kBlue, kRed, kBlue, kRed,
                        kBlue, kRed, kRed, kRed, kRed, kRed, kRed, kRed, kBlue})},
        {"4 bits, top-down, an index past the three colours given is black",
         {.width = 3, .height = -2, .bitsPerPixel = 4, .colorsUsed = 3,
          .palette = {0xFF0000, 0x00FF00, 0x0000FF}, .rows = {{0x01, 0x20}, {0xF2, 0x10}}},
         picture(3, 2, {kRed, kGreen, kBlue, kBlack, kBlue, kGreen})},
        {"8 bits, width 5 padded to 8, indexes past the table are black",
         {.width = 5, .height = 1, .bitsPerPixel = 8, .colorsUsed = 2,
          .palette = {0xFFFFFF, 0x123456}, .rows = {{0, 1, 2, 200, 255}}},
         picture(5, 1, {kWhite, 0xFF123456, kBlack, kBlack, kBlack})},
        {"8 bits with no count: the table has all 256 entries",
         {.width = 2, .height = 1, .bitsPerPixel = 8,
          .palette = [] {
              // Only the last of 256 zero entries is set, so reading 0xABCDEF for index 255 proves
              // a zero count means a full table.
              std::vector<uint32_t> all(256, 0);
              all[255] = 0xABCDEF;
              return all;
          }(),
          .rows = {{255, 0}}},
         picture(2, 1, {0xFFABCDEF, kBlack})},
        {"24 bits, bottom-up, one pixel padded to four bytes",
         {.width = 1, .height = 2, .rows = {{0x00, 0x00, 0xFF}, {0x56, 0x34, 0x12}}},
         picture(1, 2, {0xFF123456, kRed})},
        {"24 bits, top-down, no padding",
         {.width = 4, .height = -1, .rows = {{0, 0, 255, 0, 255, 0, 255, 0, 0, 1, 2, 3}}},
         picture(4, 1, {kRed, kGreen, kBlue, 0xFF030201})},
        {"32 bits: the fourth byte is no alpha",
         {.width = 2, .height = 1, .bitsPerPixel = 32, .rows = {{1, 2, 3, 0x00, 4, 5, 6, 0x80}}},
         picture(2, 1, {0xFF030201, 0xFF060504})},
        {"32 bits, bit fields in the usual places",
         {.width = 1, .height = 1, .bitsPerPixel = 32, .compression = 3,
          .masks = {0xFF0000, 0x00FF00, 0x0000FF}, .rows = {{0x56, 0x34, 0x12, 0x00}}},
         picture(1, 1, {0xFF123456})},
        {"32 bits, 5-6-5 fields stretched to full range, blue and red swapped",
         {.width = 2, .height = 1, .bitsPerPixel = 32, .compression = 3,
          .masks = {0x001F, 0x07E0, 0xF800},
          .rows = {{0xFF, 0xFF, 0, 0, 0x10, 0x00, 0, 0}}},  // 0xFFFF, then red 0x10 of 31
         picture(2, 1, {kWhite, 0xFF840000})},
        {"32 bits, 10-bit fields keep their top eight bits",
         {.width = 1, .height = 1, .bitsPerPixel = 32, .compression = 3,
          .masks = {0x3FF00000, 0x000FFC00, 0x000003FF},
          .rows = {{0xFF, 0x03, 0x00, 0x20}}},  // red 0x200, green 0, blue 0x3FF
         picture(1, 1, {0xFF8000FF})},
        {"pixels after a gap past the colour table",
         {.width = 1, .height = 1, .bitsPerPixel = 8, .colorsUsed = 1, .palette = {0x00FF00},
          .rows = {{0}}, .gap = 10},
         picture(1, 1, {kGreen})},
        {"the last row's padding left out",
         {.width = 1, .height = 2, .rows = {{0, 0, 255}, {255, 0, 0}}, .padLastRow = false},
         picture(1, 2, {kBlue, kRed})},
    };
    // Sides and pixels are compared separately so a failure shows which one differs.
    for (const Case& c : cases) {
        const Bytes bytes = build(c.bmp);
        auto read = readBmp(bytes);
        ASSERT_TRUE(read.has_value()) << c.what << ": " << errorOf(read);
        EXPECT_EQ(read->width, c.expected.width) << c.what;
        EXPECT_EQ(read->height, c.expected.height) << c.what;
        EXPECT_EQ(read->pixels, c.expected.pixels) << c.what;
    }
}

// Small pictures that read correctly, to be spoiled one header field at a time.
Bytes fourBitBmp() {
    // The four bases differ in depth and compression so each spoiled field can be reached. Each
    // has rows of the right length for its width, e.g. three 4-bit pixels in two bytes.
    return build({.width = 3, .height = 2, .bitsPerPixel = 4, .colorsUsed = 2,
                  .palette = {0xFF0000, 0x0000FF}, .rows = {{0x01, 0x00}, {0x10, 0x10}}});
}
Bytes eightBitBmp() {
    return build({.width = 3, .height = 2, .bitsPerPixel = 8, .colorsUsed = 2,
                  .palette = {0xFF0000, 0x0000FF}, .rows = {{0, 1, 0}, {1, 0, 1}}});
}
Bytes twentyFourBitBmp() {
    return build({.width = 4, .height = 2, .rows = {Bytes(12, 0x40), Bytes(12, 0x80)}});
}
Bytes bitfieldsBmp() {
    return build({.width = 1, .height = 1, .bitsPerPixel = 32, .compression = 3,
                  .masks = {0xFF0000, 0x00FF00, 0x0000FF}, .rows = {{1, 2, 3, 4}}});
}

TEST(ReadBmp, RefusesEachLyingHeaderFieldWithItsOwnMessage) {
    using Spoil = std::function<void(Bytes&)>;
    // Each helper returns a closure holding its offset and value by copy, so a case table can hold
    // the spoiling step.
    auto field32 = [](size_t at, uint32_t v) -> Spoil {
        return [=](Bytes& b) { poke32(b, at, v); };
    };
    auto field16 = [](size_t at, uint32_t v) -> Spoil {
        return [=](Bytes& b) { poke16(b, at, v); };
    };
    // cutTo truncates to an absolute size; cutBy drops n bytes from the end.
    auto cutTo = [](size_t size) -> Spoil { return [=](Bytes& b) { b.resize(size); }; };
    auto cutBy = [](size_t n) -> Spoil { return [=](Bytes& b) { b.resize(b.size() - n); }; };
    // Field offsets as build() lays them out: the info header starts at 14 with its own size, and
    // masks begin right after its 40 bytes, at 54.
    constexpr size_t kOffset = 10, kHeaderSize = 14, kWidth = 18, kHeight = 22, kPlanes = 26,
                     kBits = 28, kCompression = 30, kColors = 46, kMasks = 54;
    // Its negation does not fit in 32 bits, so the height check must handle this value without
    // flipping its sign.
    const uint32_t kMin32 = 0x80000000u;  // the most negative 32-bit height

    struct Case {
        const char* what;
        Bytes (*base)();
        Spoil spoil;
        const char* message;  // a part of the message (UTF-8)
    } cases[] = {
        {"empty file", eightBitBmp, cutTo(0), "curto demais"},
        {"shorter than the file header", eightBitBmp, cutTo(13), "curto demais"},
        {"shorter than the info header", eightBitBmp, cutTo(40), "cabeçalho da imagem cortado"},
        {"bad magic", eightBitBmp, [](Bytes& b) { b[1] = 'A'; }, "não começa com BM"},
        {"core header", eightBitBmp, field32(kHeaderSize, 12), "de 12 bytes não aceito"},
        {"version 4 header", eightBitBmp, field32(kHeaderSize, 108), "de 108 bytes"},
        {"version 5 header", eightBitBmp, field32(kHeaderSize, 124), "de 124 bytes"},
        {"width 0", eightBitBmp, field32(kWidth, 0), "largura de 0 pixels"},
        {"negative width", eightBitBmp, field32(kWidth, 0xFFFFFFFD), "largura de -3"},
        {"width one past the limit", eightBitBmp, field32(kWidth, kMaxPictureSide + 1), "largura"},
        {"huge width", eightBitBmp, field32(kWidth, 0x7FFFFFFF), "largura"},
        {"height 0", eightBitBmp, field32(kHeight, 0), "altura de 0 pixels"},
        {"most negative height", eightBitBmp, field32(kHeight, kMin32), "altura de -2147483648"},
        {"height one past the limit", eightBitBmp, field32(kHeight, kMaxPictureSide + 1), "altura"},
        {"top-down height past the limit", eightBitBmp,
         field32(kHeight, static_cast<uint32_t>(-(kMaxPictureSide + 1))), "altura"},
        {"two planes", eightBitBmp, field16(kPlanes, 2), "2 planos"},
        {"7 bits per pixel", eightBitBmp, field16(kBits, 7), "7 bits por pixel"},
        {"16 bits per pixel", eightBitBmp, field16(kBits, 16), "16 bits por pixel"},
        {"64 bits per pixel", eightBitBmp, field16(kBits, 64), "64 bits por pixel"},
        {"RLE8", eightBitBmp, field32(kCompression, 1), "compressão RLE8"},
        {"RLE4", fourBitBmp, field32(kCompression, 2), "compressão RLE4"},
        {"JPEG inside", twentyFourBitBmp, field32(kCompression, 4), "compressão JPEG"},
        {"PNG inside", twentyFourBitBmp, field32(kCompression, 5), "compressão PNG"},
        {"unknown compression", twentyFourBitBmp, field32(kCompression, 77), "compressão 77"},
        {"bit fields with 24 bits", twentyFourBitBmp, field32(kCompression, 3),
         "campos de bits com 24"},
        {"bit fields with an empty mask", bitfieldsBmp, field32(kMasks + 4, 0), "máscara"},
        {"bit fields with a split mask", bitfieldsBmp, field32(kMasks, 0x00FF00FF), "máscara"},
        {"bit fields cut off in the masks", bitfieldsBmp, cutTo(60), "máscaras de cor cortadas"},
        {"300 colours", eightBitBmp, field32(kColors, 300), "300 cores"},
        {"17 colours with 4 bits", fourBitBmp, field32(kColors, 17), "17 cores"},
        {"a full table the file lacks", eightBitBmp, field32(kColors, 0),
         "tabela de cores cortada"},
        {"pixels past the end", eightBitBmp, field32(kOffset, 100000), "além do fim"},
        {"pixels inside the headers", twentyFourBitBmp, field32(kOffset, 20), "dentro dos"},
        {"pixels inside the colour table", eightBitBmp, field32(kOffset, 58), "dentro dos"},
        {"pixels inside the masks", bitfieldsBmp, field32(kOffset, 60), "dentro dos"},
        {"last row short by one byte", twentyFourBitBmp, cutBy(1), "falta 1 byte"},
        {"a whole row missing", eightBitBmp, cutBy(4), "cortadas"},
        {"a taller picture than the rows present", eightBitBmp, field32(kHeight, 3), "cortadas"},
    };
    // The base must read first, so each refusal can only come from the one spoiled field.
    for (const Case& c : cases) {
        Bytes bytes = c.base();
        ASSERT_TRUE(readBmp(bytes).has_value()) << c.what << ": the unspoilt file must read";
        c.spoil(bytes);
        auto read = readBmp(bytes);
        ASSERT_FALSE(read.has_value()) << c.what;
        EXPECT_NE(errorOf(read).find(c.message), std::string::npos)
            << c.what << ": " << errorOf(read);
    }
}

TEST(ReadBmp, AllocatesNothingPictureSizedBeforeThePixelsArePresent) {
    // The largest picture we accept (1 GiB of pixels), claimed by headers with almost nothing
    // behind them. Reading it must fail on the missing rows, not on memory.
    for (uint16_t bits : {1, 8, 24, 32}) {
        // Headers claim the largest picture, top-down, with a single 64-byte row behind them.
        // Depths up to 8 get a one-entry table so their colour count stays valid.
        const Bytes bytes = build({.width = kMaxPictureSide, .height = -kMaxPictureSide,
                                   .bitsPerPixel = bits, .colorsUsed = bits <= 8 ? 1u : 0u,
                                   .palette = bits <= 8 ? std::vector<uint32_t>{0}
                                                        : std::vector<uint32_t>{},
                                   .rows = {Bytes(64, 0)}});
        std::string error;
        {
            // Lowered only within this scope, so the limit is back before the expectations run.
            AddressSpaceCap cap(uint64_t{256} << 20);
            ASSERT_TRUE(cap.applied());
            try {
                auto read = readBmp(bytes);
                error = errorOf(read);
            } catch (const std::bad_alloc&) {
                error = "(the picture was allocated before its rows were checked)";
            }
        }
        EXPECT_NE(error.find("cortadas"), std::string::npos) << bits << " bits: " << error;
    }
}

TEST(ReadBmp, ReadsThePictureOfTheLargestSide) {
    // One row of the widest picture and one column of the tallest, at one bit per pixel.
    for (auto [w, h] : {std::pair{kMaxPictureSide, 1}, std::pair{1, kMaxPictureSide}}) {
        // Palette index 1 is white, and rows of 0xFF bytes set every bit, so every pixel read must
        // be white.
        Bmp bmp{.width = w, .height = h, .bitsPerPixel = 1, .palette = {0x000000, 0xFFFFFF}};
        // (w + 7) / 8 bytes hold w one-bit pixels; build() then pads each row to four bytes.
        for (int y = 0; y < h; ++y) bmp.rows.push_back(Bytes((w + 7) / 8, 0xFF));
        auto read = readBmp(build(bmp));
        ASSERT_TRUE(read.has_value()) << errorOf(read);
        EXPECT_EQ(read->pixels.size(), static_cast<size_t>(kMaxPictureSide));
        EXPECT_TRUE(std::all_of(read->pixels.begin(), read->pixels.end(),
                                [](uint32_t p) { return p == kWhite; }));
    }
}

TEST(WriteBmp, WritesOnePixelAsA24BitBottomUpFile) {
    // 58 is the 54 header bytes plus one 3-byte pixel padded to 4.
    const Bytes expected = {
        'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // magic, file size, offset 54
        40, 0, 0, 0,                                     // info header size
        1, 0, 0, 0, 1, 0, 0, 0,                          // width, height (bottom-up)
        1, 0, 24, 0,                                     // planes, bits per pixel
        0, 0, 0, 0, 4, 0, 0, 0,                          // no compression, 4 bytes of pixels
        0xC4, 0x0E, 0, 0, 0xC4, 0x0E, 0, 0,              // 96 dots per inch
        0, 0, 0, 0, 0, 0, 0, 0,                          // colours used, important
        0x56, 0x34, 0x12, 0};                            // blue, green, red, padding
    EXPECT_EQ(writeBmp(picture(1, 1, {0xFF123456})), expected);
}

TEST(WriteBmp, ReadsBackTheSamePictureForEveryRowPadding) {
    for (int width = 1; width <= 5; ++width) {
        for (int height : {1, 2, 3}) {
            const Picture p = pattern(width, height);
            const Bytes bytes = writeBmp(p);
            // Each row is three bytes per pixel rounded up to four: width 5 gives (15 + 3) / 4 × 4
            // = 16.
            const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
            ASSERT_EQ(bytes.size(), 54 + stride * height) << width << "x" << height;
            // Bytes 2 to 5 are the little-endian file size, which must match the actual length.
            EXPECT_EQ(bytes[2] | bytes[3] << 8 | bytes[4] << 16 | bytes[5] << 24,
                      static_cast<int>(bytes.size()));
            auto read = readBmp(bytes);
            ASSERT_TRUE(read.has_value()) << errorOf(read);
            EXPECT_TRUE(*read == p) << width << "x" << height;
        }
    }
}

TEST(WriteBmp, DropsAlphaAndRefusesPicturesItCouldNotReadBack) {
    // Alpha 0x00 and 0x80 both come back as 0xFF, since the file keeps only blue, green and red.
    auto read = readBmp(writeBmp(picture(2, 1, {0x00112233, 0x80445566})));
    ASSERT_TRUE(read.has_value()) << errorOf(read);
    EXPECT_EQ(read->pixels, (std::vector<uint32_t>{0xFF112233, 0xFF445566}));

    // Each refusal returns an empty byte vector rather than a file: an empty picture, a pixel
    // count unlike width × height, or a side past kMaxPictureSide.
    EXPECT_TRUE(writeBmp(Picture{}).empty());
    EXPECT_TRUE(writeBmp(picture(2, 2, {kRed})).empty());  // fewer pixels than the sides say
    EXPECT_TRUE(writeBmp(Picture{kMaxPictureSide + 1, 1,
                                 std::vector<uint32_t>(kMaxPictureSide + 1, kRed)})
                    .empty());
}

class PictureFiles : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The test name and process id keep concurrent runs from sharing a folder.
        m_dir = fs::path(testing::TempDir()) /
                (std::string("ludomar_") + info->name() + "_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    void writeFile(const std::string& name, const Bytes& bytes) const {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it is read.
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    fs::path m_dir;
};

TEST_F(PictureFiles, ReadBmpFileReadsAFileAndNamesWhatIsWrong) {
    const Picture p = pattern(3, 2);
    writeFile("imagem.bmp", writeBmp(p));
    auto read = readBmpFile(path("imagem.bmp"));
    ASSERT_TRUE(read.has_value()) << errorOf(read);
    EXPECT_TRUE(*read == p);

    // "" names the test's folder itself. The non-ASCII name checks that it reaches the message
    // intact.
    struct {
        std::string file;
        const char* message;
    } cases[] = {
        {"nada.bmp", "não encontrada"},
        {"pasta/nada.bmp", "não encontrada"},
        {"", "não é um arquivo"},  // the folder itself
        {"curta.bmp", "curto demais"},
        {"ação.bmp", "ação.bmp: o arquivo não começa com BM"},
    };
    writeFile("curta.bmp", {'B', 'M', 0});
    // Long enough to pass the length check, so the missing "BM" is what refuses it.
    writeFile("ação.bmp", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (const auto& c : cases) {
        auto r = readBmpFile(path(c.file));
        ASSERT_FALSE(r.has_value()) << c.file;
        EXPECT_NE(errorOf(r).find(c.message), std::string::npos) << c.file << ": " << errorOf(r);
    }
}

TEST_F(PictureFiles, WritePngWritesPixelsThatDecodeBackWithTheirAlpha) {
    const Picture p = picture(3, 2, {kRed, kGreen, kBlue, 0x80FFFFFF, 0x00000000, 0xFF123456});
    const std::string file = path("tela.png");
    ASSERT_TRUE(writePng(p, file).has_value());

    std::ifstream in(file, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    EXPECT_EQ(std::string(signature, 8), std::string("\x89PNG\r\n\x1A\n", 8));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str())) << image.message;
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB words on this little-endian machine
    std::vector<uint32_t> pixels(6);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(pixels, p.pixels);

    // Nothing but the picture is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(PictureFiles, WritePngFailsWithAMessageAndLeavesTheOldFile) {
    auto missingFolder = writePng(pattern(2, 2), path("nada/tela.png"));
    ASSERT_FALSE(missingFolder.has_value());
    // The error must carry the path, so the user sees which file failed.
    EXPECT_NE(base::toUtf8(missingFolder.error()).find("nada/tela.png"), std::string::npos)
        << base::toUtf8(missingFolder.error());

    // libpng refuses a picture a million pixels wide after it has begun writing.
    writeFile("antiga.png", {'o', 'l', 'd'});
    const int tooWide = 1000001;
    auto refused = writePng(Picture{tooWide, 1, std::vector<uint32_t>(tooWide, kRed)},
                            path("antiga.png"));
    ASSERT_FALSE(refused.has_value());
    auto empty = writePng(Picture{}, path("antiga.png"));
    ASSERT_FALSE(empty.has_value());
    EXPECT_NE(base::toUtf8(empty.error()).find("vazia"), std::string::npos);
    // Neither failed write may replace or remove the existing file, and the folder must still hold
    // only that file.
    EXPECT_EQ(base::readFileBytes(path("antiga.png")).value_or("(gone)"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

// --- PNG and JPEG ---

// A PNG of `p` through libpng's own writer, in the given format.
Bytes pngOf(const Picture& p, png_uint_32 format) {
    // libpng is used here only to make test inputs in each colour format, independently of the
    // code under test.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(p.width);
    image.height = static_cast<png_uint_32>(p.height);
    image.format = format;
    // The writer takes pixels in the format it writes: libpng converts our BGRA words by
    // writing them and reading them back in that format.
    png_image source = image;
    source.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    Bytes rgba(PNG_IMAGE_SIZE(image));
    {
        Bytes bgra(reinterpret_cast<const uint8_t*>(p.pixels.data()),
                   reinterpret_cast<const uint8_t*>(p.pixels.data() + p.pixels.size()));
        png_alloc_size_t tmpSize = 0;
        // First call with no buffer reports the size needed; the second writes into a buffer of
        // that size.
        png_image_write_to_memory(&source, nullptr, &tmpSize, 0, bgra.data(), 0, nullptr);
        Bytes tmp(tmpSize);
        EXPECT_TRUE(png_image_write_to_memory(&source, tmp.data(), &tmpSize, 0, bgra.data(), 0, nullptr));
        png_image back{};
        back.version = PNG_IMAGE_VERSION;
        EXPECT_TRUE(png_image_begin_read_from_memory(&back, tmp.data(), tmpSize));
        back.format = format;
        // Reading the BGRA PNG back with format converts the pixels into the layout the final
        // write expects.
        EXPECT_TRUE(png_image_finish_read(&back, nullptr, rgba.data(), 0, nullptr));
    }
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    Bytes out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) << image.message;
    // Trimmed to the size the second write reports.
    out.resize(size);
    return out;
}

uint32_t crc32Of(const uint8_t* data, size_t size) {
    // Bitwise CRC-32 with the reflected polynomial 0xEDB88320 that PNG chunks use. 0u - (crc & 1)
    // is all ones only when the low bit is set, so the polynomial is XORed in only then.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void putBe32(Bytes& b, size_t at, uint32_t v) {
    // Most significant byte first, as PNG stores numbers.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A valid PNG whose header claims width × height, its checksum made right again, so that only
// the size can make a reader refuse it.
Bytes pngClaiming(uint32_t width, uint32_t height) {
    Bytes b = pngOf(pattern(2, 2), PNG_FORMAT_RGB);
    // Signature (8), then the IHDR chunk: length (4), "IHDR", width, height, ..., CRC.
    putBe32(b, 16, width);
    putBe32(b, 20, height);
    putBe32(b, 29, crc32Of(b.data() + 12, 17));
    return b;
}

// A JPEG written by libjpeg itself: `components` 1 (grey), 3 (RGB) or 4 (CMYK, as Photoshop
// stores it: inverted, with its Adobe marker).
Bytes jpegOf(int width, int height, int components, const std::function<void(int, int, uint8_t*)>& pixel,
             bool progressive = false) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    // One component is grey, three are RGB, four are CMYK.
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&info);
    // Highest quality keeps decoded colours close to what was written.
    jpeg_set_quality(&info, 100, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    Bytes row(static_cast<size_t>(width) * components);
    // next_scanline is the current row, advanced by each jpeg_write_scanlines call.
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) pixel(x, static_cast<int>(info.next_scanline), &row[static_cast<size_t>(x) * components]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // Copied out before destroying the compressor; with a null buffer, jpeg_mem_dest allocates
    // with malloc, hence std::free.
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

bool near(uint32_t a, uint32_t b, int tolerance) {
    // All four bytes, alpha included, must each be within the tolerance.
    for (int shift = 0; shift <= 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

TEST(ReadPng, DecodesEveryColourTypeToOurPixels) {
    const Picture colours = picture(3, 2, {kRed, kGreen, kBlue, 0x80FFFFFF, 0x00000000, 0xFF123456});
    const Picture opaque = picture(2, 2, {kRed, kWhite, kBlack, 0xFF123456});
    const Picture greys = picture(2, 1, {0xFF202020, 0xFFE0E0E0});
    struct {
        const char* what;
        const Picture& in;
        png_uint_32 format;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"RGBA", colours, PNG_FORMAT_RGBA, colours.pixels},
        {"RGB is opaque", opaque, PNG_FORMAT_RGB, opaque.pixels},
        {"grey", greys, PNG_FORMAT_GRAY, greys.pixels},
        {"16-bit sRGB", greys, PNG_FORMAT_LINEAR_Y, greys.pixels},
    };
    for (const auto& c : cases) {
        auto read = readPng(pngOf(c.in, c.format));
        ASSERT_TRUE(read.has_value()) << c.what << ": " << errorOf(read);
        EXPECT_EQ(read->width, c.in.width) << c.what;
        EXPECT_EQ(read->height, c.in.height) << c.what;
        ASSERT_EQ(read->pixels.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_TRUE(near(read->pixels[i], c.expected[i], 1))
                << c.what << " pixel " << i << ": " << std::hex << read->pixels[i] << " vs " << c.expected[i];
    }
}

TEST(ReadPng, RefusesCorruptFilesWithAMessage) {
    const Bytes good = pngOf(pattern(16, 16), PNG_FORMAT_RGB);
    Bytes badCrc = good;
    // Byte 30 lies in the IHDR CRC (29 to 32), so only the checksum is wrong.
    badCrc[30] ^= 0xFF;
    Bytes badData = good;
    // The compressed data is scrambled while the last 20 bytes are left as they were.
    for (size_t i = 45; i < badData.size() - 20; ++i) badData[i] ^= 0x5A;
    struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"not a PNG", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}},
        {"header checksum", badCrc},
        {"cut after the header", Bytes(good.begin(), good.begin() + 40)},
        {"cut in the pixels", Bytes(good.begin(), good.end() - 30)},
        {"scrambled pixels", badData},
        {"zero width", pngClaiming(0, 2)},
    };
    for (const auto& c : cases) {
        auto read = readPng(c.bytes);
        EXPECT_FALSE(read.has_value()) << c.what;
        // Every refusal must mention PNG, whatever libpng reports.
        EXPECT_NE(errorOf(read).find("PNG"), std::string::npos) << c.what << ": " << errorOf(read);
    }
}

TEST(ReadPng, RefusesAHugeHeaderBeforeAllocatingItsPixels) {
    // Sides of 16385 in either direction are refused as well as the huge square, each under a 64
    // MiB cap. A reader allocating pixels before checking the size would throw.
    for (auto [w, h] : {std::pair{100000u, 100000u}, std::pair{16385u, 1u}, std::pair{1u, 16385u}}) {
        const Bytes bytes = pngClaiming(w, h);
        std::string error;
        {
            AddressSpaceCap cap(uint64_t{64} << 20);
            ASSERT_TRUE(cap.applied());
            try {
                error = errorOf(readPng(bytes));
            } catch (const std::bad_alloc&) {
                error = "(allocated before the size was checked)";
            }
        }
        EXPECT_NE(error.find("fora do tamanho aceito"), std::string::npos) << w << "x" << h << ": " << error;
    }
}

TEST(ReadJpeg, DecodesColourGreyAndCmyk) {
    // Red fills the left half and green the top half, over blue 40, so each sample point has a
    // known colour.
    auto colour = [](int x, int y, uint8_t* p) { p[0] = x < 8 ? 255 : 0, p[1] = y < 8 ? 255 : 0, p[2] = 40; };
    auto grey = [](int x, int, uint8_t* p) { p[0] = x < 8 ? 30 : 220; };
    // Inverted CMYK: red is no cyan, full magenta and yellow, no black.
    auto cmyk = [](int x, int, uint8_t* p) {
        const bool red = x < 8;
        // In inverted CMYK, 255 means no ink. Red here is C 255, M 0, Y 0, K 255, and the other
        // half is all 0, i.e. full ink, which reads black.
        p[0] = 255, p[1] = red ? 0 : 255, p[2] = red ? 0 : 255, p[3] = red ? 255 : 0;
    };
    struct {
        const char* what;
        Bytes bytes;
        std::function<uint32_t(int, int)> expected;
    } cases[] = {
        {"RGB", jpegOf(16, 16, 3, colour),
         [](int x, int y) { return rgbOf(x < 8 ? 255 : 0, y < 8 ? 255 : 0, 40); }},
        {"progressive RGB", jpegOf(16, 16, 3, colour, true),
         [](int x, int y) { return rgbOf(x < 8 ? 255 : 0, y < 8 ? 255 : 0, 40); }},
        {"grey", jpegOf(16, 16, 1, grey), [](int x, int) { return x < 8 ? 0xFF1E1E1E : 0xFFDCDCDC; }},
        {"CMYK", jpegOf(16, 16, 4, cmyk), [](int x, int) { return x < 8 ? kRed : kBlack; }},
    };
    for (const auto& c : cases) {
        auto read = readJpeg(c.bytes);
        ASSERT_TRUE(read.has_value()) << c.what << ": " << errorOf(read);
        ASSERT_EQ(read->width, 16);
        ASSERT_EQ(read->height, 16);
        // Away from the edges between colours, where the compression blurs.
        for (int y : {2, 13})
            for (int x : {2, 13})
                EXPECT_TRUE(near(read->at(x, y), c.expected(x, y), 8))
                    << c.what << " at " << x << "," << y << ": " << std::hex << read->at(x, y);
    }
}

TEST(ReadJpeg, RefusesCorruptAndHugeFilesWithoutAllocatingThem) {
    const Bytes good = jpegOf(32, 32, 3, [](int x, int y, uint8_t* p) { p[0] = uint8_t(x * 8), p[1] = uint8_t(y * 8), p[2] = 0; });
    // The frame header (SOF0) holds the height and width, big-endian, 5 bytes after its marker.
    auto claiming = [&good](int width, int height) {
        Bytes b = good;
        // Finds the baseline frame marker FF C0. The i + 9 bound keeps the writes up to i + 8
        // inside the buffer.
        for (size_t i = 0; i + 9 < b.size(); ++i)
            if (b[i] == 0xFF && b[i + 1] == 0xC0) {
                b[i + 5] = uint8_t(height >> 8), b[i + 6] = uint8_t(height);
                b[i + 7] = uint8_t(width >> 8), b[i + 8] = uint8_t(width);
                break;
            }
        return b;
    };
    struct {
        const char* what;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "vazio"},
        {"not a JPEG", Bytes{'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8}, "ilegível"},
        {"cut in the header", Bytes(good.begin(), good.begin() + 100), "ilegível"},
        {"cut in the pixels", Bytes(good.begin(), good.begin() + static_cast<long>(good.size()) - 200), "ilegível"},
        {"60000 x 60000", claiming(60000, 60000), "fora do tamanho aceito"},
        {"16385 wide", claiming(16385, 32), "fora do tamanho aceito"},
    };
    for (const auto& c : cases) {
        std::string error;
        {
            AddressSpaceCap cap(uint64_t{64} << 20);
            ASSERT_TRUE(cap.applied());
            try {
                error = errorOf(readJpeg(c.bytes));
            } catch (const std::bad_alloc&) {
                error = "(allocated before the size was checked)";
            }
        }
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST(PictureFormat, FollowsTheExtensionInAnyCase) {
    struct {
        const char* name;
        PictureFormat format;
    } cases[] = {
        {"a.bmp", PictureFormat::Bmp},     {"A.BMP", PictureFormat::Bmp},   {"x/y.Png", PictureFormat::Png},
        {"f.JPG", PictureFormat::Jpeg},    {"f.jpeg", PictureFormat::Jpeg}, {"f.gif", PictureFormat::Unknown},
        {"png", PictureFormat::Unknown},   {"f.png.txt", PictureFormat::Unknown}, {"", PictureFormat::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(pictureFormatOf(c.name), c.format) << c.name;
}

TEST_F(PictureFiles, ReadPictureFileReadsByExtensionAndNeverBlocksOnAFifo) {
    const Picture p = pattern(4, 3);
    writeFile("a.BMP", writeBmp(p));
    writeFile("b.Png", pngOf(p, PNG_FORMAT_RGBA));
    writeFile("c.jpeg", jpegOf(4, 3, 3, [](int, int, uint8_t* px) { px[0] = 10, px[1] = 200, px[2] = 30; }));
    writeFile("texto.png", {'o', 'l', 'a', '\n'});
    writeFile("d.gif", {'G', 'I', 'F'});
    // A FIFO with a .png name: the reader must refuse it as not a file, since opening it for
    // reading would block with no writer.
    ASSERT_EQ(::mkfifo(path("cano.png").c_str(), 0600), 0);

    for (const char* same : {"a.BMP", "b.Png"}) {
        auto read = readPictureFile(path(same));
        ASSERT_TRUE(read.has_value()) << same << ": " << errorOf(read);
        EXPECT_TRUE(*read == p) << same;
    }
    auto jpeg = readPictureFile(path("c.jpeg"));
    ASSERT_TRUE(jpeg.has_value()) << errorOf(jpeg);
    // JPEG is lossy, so one pixel is compared within 8 per channel.
    EXPECT_TRUE(near(jpeg->at(1, 1), rgbOf(10, 200, 30), 8));

    struct {
        const char* file;
        const char* message;
    } refused[] = {
        {"texto.png", "PNG"},
        {"d.gif", "formato"},
        {"cano.png", "não é um arquivo"},
        {"nada.jpg", "não encontrada"},
    };
    for (const auto& c : refused) {
        auto read = readPictureFile(path(c.file));
        ASSERT_FALSE(read.has_value()) << c.file;
        EXPECT_NE(errorOf(read).find(c.message), std::string::npos) << c.file << ": " << errorOf(read);
    }
}

// --- drawing pictures on pictures ---

TEST(DrawPictures, CopyStretchAndBlendStayInsideTheTarget) {
    // Every case draws on a fresh 4 × 3 black target, and the expected pixels list it row by row.
    const Picture two = picture(2, 2, {kRed, kGreen, kBlue, kWhite});
    struct {
        const char* what;
        std::function<void(PixelTarget)> draw;
        std::vector<uint32_t> expected;  // the 4 x 3 target, black before
    } cases[] = {
        {"stretch doubles every pixel",
         [&](PixelTarget t) { stretchPicture(two, t, 0, 0, 4, 2, PixelMode::Copy); },
         {kRed, kRed, kGreen, kGreen, kBlue, kBlue, kWhite, kWhite, kBlack, kBlack, kBlack, kBlack}},
        {"stretch clipped at a negative corner",
         [&](PixelTarget t) { stretchPicture(two, t, -2, -1, 4, 2, PixelMode::Copy); },
         {kWhite, kWhite, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack}},
        {"shrink takes the pixel under each centre",
         [&](PixelTarget t) { stretchPicture(pattern(8, 8), t, 1, 1, 1, 1, PixelMode::Copy); },
         {kBlack, kBlack, kBlack, kBlack, kBlack, pattern(8, 8).at(4, 4), kBlack, kBlack, kBlack, kBlack, kBlack, kBlack}},
        {"draw past the right and bottom edges",
         [&](PixelTarget t) { drawPicture(two, t, 3, 2, PixelMode::Copy); },
         {kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kRed}},
        {"copy of a rectangle keeps its place",
         [&](PixelTarget t) { copyRect(two, t, 1, 0, 5, 5, PixelMode::Copy); },
         {kBlack, kGreen, kBlack, kBlack, kBlack, kWhite, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack}},
        {"frame drops alpha",
         [&](PixelTarget t) { copyRect(two, t, 0, 0, 1, 1, PixelMode::Frame); },
         {0x00FF0000, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack}},
        {"blend mixes by alpha and skips the transparent",
         [&](PixelTarget t) {
             drawPicture(picture(2, 1, {0x80FFFFFF, 0x00FF0000}), t, 0, 0, PixelMode::Blend);
         },
         {0xFF808080, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack}},
    };
    for (const auto& c : cases) {
        Picture target = makePicture(4, 3, kBlack);
        c.draw(targetOf(target));
        EXPECT_EQ(target.pixels, c.expected) << c.what;
    }
    // makePicture gives an empty picture for a zero side or a side past kMaxPictureSide.
    EXPECT_TRUE(makePicture(0, 5, kRed).empty());
    EXPECT_TRUE(makePicture(kMaxPictureSide + 1, 1, kRed).empty());
}

}  // namespace
}  // namespace platform
