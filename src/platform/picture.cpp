#include "platform/picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <png.h>

#include "base/text.h"

namespace platform {

namespace {

constexpr uint64_t kFileHeaderBytes = 14;
constexpr uint64_t kInfoHeaderBytes = 40;
constexpr uint64_t kHeadersBytes = kFileHeaderBytes + kInfoHeaderBytes;
constexpr uint64_t kMaskBytes = 12;

constexpr uint32_t kCompressionRgb = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr uint32_t kCompressionRle4 = 2;
constexpr uint32_t kCompressionBitfields = 3;
constexpr uint32_t kCompressionJpeg = 4;
constexpr uint32_t kCompressionPng = 5;

// The largest picture we accept, 16384 × 16384 at 32 bits, is 1 GiB of pixels plus its
// headers; anything much bigger is not a picture of ours and is not read into memory.
constexpr uint64_t kMaxFileBytes = (uint64_t{1} << 30) + (uint64_t{1} << 20);

constexpr uint32_t kOpaque = 0xFF000000u;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
    return kOpaque | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

base::unexpected<std::string> fail(std::string_view utf8Message) {
    return base::unexpected(base::cp1252(utf8Message));
}

std::string number(uint64_t n) { return std::to_string(n); }

// One colour channel of a bit-fields pixel: where its bits sit and how many there are.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    uint8_t extract(uint32_t pixel) const {
        const uint64_t value = (pixel & mask) >> shift;
        if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
        // Fewer than eight bits are stretched over the whole range, so that a full channel
        // is full white and not a shade below it.
        const uint64_t top = (uint64_t{1} << bits) - 1;
        return static_cast<uint8_t>((value * 255 + top / 2) / top);
    }
};

// A mask must be one run of set bits: a channel spread over separate bits has no value.
bool makeChannel(uint32_t mask, Channel& channel) {
    if (mask == 0) return false;
    const int shift = std::countr_zero(mask);
    const uint32_t run = mask >> shift;
    if ((run & (run + 1)) != 0) return false;
    channel = {mask, shift, std::popcount(run)};
    return true;
}

std::string compressionName(uint32_t compression) {
    switch (compression) {
        case kCompressionRle8: return "RLE8";
        case kCompressionRle4: return "RLE4";
        case kCompressionJpeg: return "JPEG";
        case kCompressionPng: return "PNG";
        default: return number(compression);
    }
}

}  // namespace

base::Expected<Picture, std::string> readBmp(std::span<const uint8_t> bytes) {
    const uint64_t size = bytes.size();
    const uint8_t* data = bytes.data();
    if (size < kFileHeaderBytes + 4) return fail("arquivo curto demais para ser uma imagem BMP");
    if (data[0] != 'B' || data[1] != 'M')
        return fail("o arquivo não começa com BM (não é uma imagem BMP)");

    // The file size in the first header is often wrong in files found in the wild and nothing
    // depends on it; every size below is measured against the real end of the file.
    const uint64_t dataOffset = le32(data + 10);
    const uint32_t headerSize = le32(data + 14);
    if (headerSize != kInfoHeaderBytes)
        return fail("cabeçalho de imagem de " + number(headerSize) +
                    " bytes não aceito (só o de 40 bytes)");
    if (size < kHeadersBytes) return fail("cabeçalho da imagem cortado no fim do arquivo");

    const int64_t width = static_cast<int32_t>(le32(data + 18));
    const int64_t height = static_cast<int32_t>(le32(data + 22));
    const uint16_t planes = le16(data + 26);
    const uint16_t bitsPerPixel = le16(data + 28);
    const uint32_t compression = le32(data + 30);
    const uint32_t colorsUsed = le32(data + 46);

    if (width < 1 || width > kMaxPictureSide)
        return fail("largura de " + std::to_string(width) +
                    " pixels fora do intervalo aceito (1 a " + number(kMaxPictureSide) + ")");
    // A negative height marks rows stored top-down; it is 64 bits here so that the most
    // negative 32-bit value has a magnitude.
    const int64_t rows = height < 0 ? -height : height;
    if (rows < 1 || rows > kMaxPictureSide)
        return fail("altura de " + std::to_string(height) +
                    " pixels fora do intervalo aceito (1 a " + number(kMaxPictureSide) +
                    ", negativa para linhas de cima para baixo)");
    if (planes != 1)
        return fail(number(planes) + " planos de cor não aceitos (só 1)");
    switch (bitsPerPixel) {
        case 1: case 4: case 8: case 24: case 32: break;
        default:
            return fail(number(bitsPerPixel) +
                        " bits por pixel não aceitos (só 1, 4, 8, 24 ou 32)");
    }
    const bool bitfields = compression == kCompressionBitfields;
    if (bitfields && bitsPerPixel != 32)
        return fail("campos de bits com " + number(bitsPerPixel) +
                    " bits por pixel não aceitos (só com 32)");
    if (compression != kCompressionRgb && !bitfields)
        return fail("compressão " + compressionName(compression) +
                    " não aceita (só imagens sem compressão)");

    uint64_t headersEnd = kHeadersBytes;
    std::array<Channel, 3> channels;  // red, green, blue
    if (bitfields) {
        if (size < kHeadersBytes + kMaskBytes)
            return fail("máscaras de cor cortadas no fim do arquivo");
        for (size_t i = 0; i < channels.size(); ++i)
            if (!makeChannel(le32(data + kHeadersBytes + 4 * i), channels[i]))
                return fail("máscara de cor vazia ou com bits separados");
        headersEnd += kMaskBytes;
    }

    // Indexes past the colours the file gives are black; the table always has 256 entries,
    // so no index of 8 bits or fewer can reach outside it.
    std::array<uint32_t, 256> palette;
    palette.fill(kOpaque);
    if (bitsPerPixel <= 8) {
        const uint64_t possible = uint64_t{1} << bitsPerPixel;
        const uint64_t count = colorsUsed == 0 ? possible : colorsUsed;
        if (count > possible)
            return fail(number(colorsUsed) + " cores na tabela, mais que as " + number(possible) +
                        " possíveis com " + number(bitsPerPixel) + " bits por pixel");
        const uint64_t tableEnd = kHeadersBytes + 4 * count;
        if (tableEnd > size) return fail("tabela de cores cortada no fim do arquivo");
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* entry = data + kHeadersBytes + 4 * i;  // blue, green, red, unused
            palette[i] = rgb(entry[2], entry[1], entry[0]);
        }
        headersEnd = tableEnd;
    }

    if (dataOffset > size)
        return fail("início dos pixels (byte " + number(dataOffset) +
                    ") além do fim do arquivo (" + number(size) + " bytes)");
    if (dataOffset < headersEnd)
        return fail("início dos pixels (byte " + number(dataOffset) +
                    ") dentro dos cabeçalhos ou da tabela de cores (até o byte " +
                    number(headersEnd) + ")");

    // Rows are padded to four bytes; the last row's padding may be missing, as some writers
    // leave it out, but never a byte of its pixels.
    const uint64_t rowBytes = (static_cast<uint64_t>(width) * bitsPerPixel + 7) / 8;
    const uint64_t stride = (static_cast<uint64_t>(width) * bitsPerPixel + 31) / 32 * 4;
    const uint64_t needed = stride * static_cast<uint64_t>(rows - 1) + rowBytes;
    if (size - dataOffset < needed) {
        const uint64_t missing = needed - (size - dataOffset);
        const std::string what =
            missing == 1 ? std::string("falta 1 byte") : "faltam " + number(missing) + " bytes";
        return fail("linhas de pixels cortadas no fim do arquivo (" + what + ")");
    }

    // Only now, with every size checked and the pixels present, is the picture allocated;
    // both sides are at most kMaxPictureSide.
    Picture picture;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(rows);
    picture.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(rows));
    const bool bottomUp = height > 0;
    for (int64_t fileRow = 0; fileRow < rows; ++fileRow) {
        const uint8_t* src = data + dataOffset + stride * static_cast<uint64_t>(fileRow);
        const int64_t y = bottomUp ? rows - 1 - fileRow : fileRow;
        uint32_t* out = picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        switch (bitsPerPixel) {
            case 1:
                for (int64_t x = 0; x < width; ++x)
                    out[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            case 4:
                for (int64_t x = 0; x < width; ++x)
                    out[x] = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
                break;
            case 8:
                for (int64_t x = 0; x < width; ++x) out[x] = palette[src[x]];
                break;
            case 24:
                for (int64_t x = 0; x < width; ++x, src += 3) out[x] = rgb(src[2], src[1], src[0]);
                break;
            case 32:
                // The fourth byte is not alpha: the display has always drawn these opaque.
                if (bitfields) {
                    for (int64_t x = 0; x < width; ++x, src += 4) {
                        const uint32_t v = le32(src);
                        out[x] = rgb(channels[0].extract(v), channels[1].extract(v),
                                     channels[2].extract(v));
                    }
                } else {
                    for (int64_t x = 0; x < width; ++x, src += 4)
                        out[x] = rgb(src[2], src[1], src[0]);
                }
                break;
        }
    }
    return picture;
}

base::Expected<Picture, std::string> readBmpFile(const std::string& systemPath) {
    // Messages are built in UTF-8, file name included, and converted once by fail().
    const std::string& name = systemPath;
    const int fd = ::open(systemPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return fail("imagem não encontrada: " + name);
        return fail("não foi possível abrir a imagem " + name + ": " + std::strerror(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail("não foi possível ler a imagem " + name + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return fail("não é um arquivo de imagem: " + name);
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    if (fileSize > kMaxFileBytes)
        return fail("arquivo grande demais para ser uma imagem: " + name + " (" + number(fileSize) +
                    " bytes)");

    std::vector<uint8_t> bytes(static_cast<size_t>(fileSize));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            return fail("não foi possível ler a imagem " + name + ": " + std::strerror(errno));
        if (got == 0) break;  // the file shrank while we read it: what is here is checked below
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);

    auto picture = readBmp(bytes);
    if (!picture) return base::unexpected(base::fromUtf8(name) + ": " + picture.error());
    return picture;
}

std::vector<uint8_t> writeBmp(const Picture& picture) {
    // Nothing for a picture that readBmp would refuse, so whatever we write reads back.
    if (picture.width < 1 || picture.height < 1 || picture.width > kMaxPictureSide ||
        picture.height > kMaxPictureSide ||
        picture.pixels.size() < static_cast<size_t>(picture.width) * picture.height)
        return {};

    const uint32_t stride = (static_cast<uint32_t>(picture.width) * 24 + 31) / 32 * 4;
    const uint32_t imageBytes = stride * static_cast<uint32_t>(picture.height);
    constexpr uint32_t kPixelsPerMetre = 3780;  // 96 dots per inch, the screen's

    std::vector<uint8_t> out;
    out.reserve(kHeadersBytes + imageBytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, static_cast<uint32_t>(kHeadersBytes) + imageBytes);
    put32(out, 0);  // reserved
    put32(out, static_cast<uint32_t>(kHeadersBytes));
    put32(out, static_cast<uint32_t>(kInfoHeaderBytes));
    put32(out, static_cast<uint32_t>(picture.width));
    put32(out, static_cast<uint32_t>(picture.height));  // positive: bottom-up
    put16(out, 1);                                      // planes
    put16(out, 24);                                     // bits per pixel
    put32(out, kCompressionRgb);
    put32(out, imageBytes);
    put32(out, kPixelsPerMetre);
    put32(out, kPixelsPerMetre);
    put32(out, 0);  // colours used
    put32(out, 0);  // important colours

    const size_t padding = stride - static_cast<size_t>(picture.width) * 3;
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t p = picture.at(x, y);
            out.push_back(static_cast<uint8_t>(p));
            out.push_back(static_cast<uint8_t>(p >> 8));
            out.push_back(static_cast<uint8_t>(p >> 16));
        }
        out.insert(out.end(), padding, 0);
    }
    return out;
}

base::Expected<void, std::string> writePng(const Picture& picture, const std::string& systemPath) {
    const std::string& name = systemPath;
    if (picture.empty() ||
        picture.pixels.size() < static_cast<size_t>(picture.width) * picture.height)
        return fail("imagem vazia, nada a gravar em " + name);

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    // Our pixels are 0xAARRGGBB words, which sit in memory as B, G, R, A on a little-endian
    // machine and as A, R, G, B on a big-endian one.
    image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

    // Written beside the target and renamed over it, so a failure leaves any old file whole.
    const std::string tempPath = systemPath + ".tmp-" + std::to_string(::getpid());
    if (!png_image_write_to_file(&image, tempPath.c_str(), 0, picture.pixels.data(), 0, nullptr)) {
        const std::string reason = image.message;
        png_image_free(&image);
        std::remove(tempPath.c_str());
        return fail("não foi possível gravar a imagem PNG " + name + ": " + reason);
    }
    if (std::rename(tempPath.c_str(), systemPath.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::remove(tempPath.c_str());
        return fail("não foi possível gravar a imagem PNG " + name + ": " + reason);
    }
    return {};
}

}  // namespace platform
