#include "platform/picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "base/text.h"
#include "platform/files.h"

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

namespace {

// The whole file, when it is a regular file of a size a picture can have. Opened without
// blocking, because opening a FIFO for reading waits for a writer that may never come.
base::Expected<std::vector<uint8_t>, std::string> readPictureBytes(const std::string& systemPath) {
    // Messages are built in UTF-8, file name included, and converted once by fail().
    const std::string& name = systemPath;
    const UniqueFd file(::open(systemPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    const int fd = file.get();
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return fail("imagem não encontrada: " + name);
        return fail("não foi possível abrir a imagem " + name + ": " + std::strerror(errno));
    }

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
    return bytes;
}

using Decoder = base::Expected<Picture, std::string> (*)(std::span<const uint8_t>);

base::Expected<Picture, std::string> readWith(Decoder decode, const std::string& systemPath) {
    auto bytes = readPictureBytes(systemPath);
    if (!bytes) return base::unexpected(bytes.error());
    auto picture = decode(*bytes);
    if (!picture) return base::unexpected(base::fromUtf8(systemPath) + ": " + picture.error());
    return picture;
}

}  // namespace

base::Expected<Picture, std::string> readBmpFile(const std::string& systemPath) {
    return readWith(readBmp, systemPath);
}

PictureFormat pictureFormatOf(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return PictureFormat::Unknown;
    const std::string_view ext = name.substr(dot + 1);
    if (base::equalsIgnoringCase(ext, "bmp")) return PictureFormat::Bmp;
    if (base::equalsIgnoringCase(ext, "png")) return PictureFormat::Png;
    if (base::equalsIgnoringCase(ext, "jpg") || base::equalsIgnoringCase(ext, "jpeg"))
        return PictureFormat::Jpeg;
    return PictureFormat::Unknown;
}

base::Expected<Picture, std::string> readPictureFile(const std::string& systemPath) {
    switch (pictureFormatOf(systemPath)) {
        case PictureFormat::Bmp: return readWith(readBmp, systemPath);
        case PictureFormat::Png: return readWith(readPng, systemPath);
        case PictureFormat::Jpeg: return readWith(readJpeg, systemPath);
        case PictureFormat::Unknown: break;
    }
    return fail("formato de imagem não aceito (só BMP, PNG e JPEG): " + systemPath);
}

base::Expected<Picture, std::string> readPng(std::span<const uint8_t> bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        const std::string reason = image.message;
        png_image_free(&image);
        return fail("imagem PNG ilegível: " + reason);
    }
    // The header is all that has been read: a picture of absurd size is refused here, before
    // libpng or we allocate a row of it.
    if (image.width < 1 || image.width > static_cast<png_uint_32>(kMaxPictureSide) ||
        image.height < 1 || image.height > static_cast<png_uint_32>(kMaxPictureSide)) {
        const std::string size = number(image.width) + " x " + number(image.height);
        png_image_free(&image);
        return fail("imagem PNG de " + size + " pixels fora do tamanho aceito (lados de 1 a " +
                    number(kMaxPictureSide) + ")");
    }
    image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    // 16-bit files without colour-space chunks are taken as the sRGB they almost always are,
    // instead of libpng's linear default, which would darken them.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;

    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        const std::string reason = image.message;
        png_image_free(&image);
        return fail("imagem PNG corrompida: " + reason);
    }
    png_image_free(&image);
    return picture;
}

namespace {

// libjpeg's default error handler ends the process; ours jumps back to the decoder with the
// message. Warnings pass, except a file that ends early: libjpeg would fill the rest with
// grey and call it a picture.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpegFail(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void jpegMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) jpegFail(info);
}

// Progressive files keep every coefficient of the picture in memory; beyond this libjpeg
// refuses rather than allocating (it has no backing store).
constexpr long kJpegMemoryBytes = 512L << 20;

enum class JpegStep { Done, Failed, TooBig };

// Plain C data only in this frame: a longjmp must not skip a destructor. The picture lives in
// the caller, which owns it whatever happens here.
JpegStep decodeJpeg(const uint8_t* data, size_t size, Picture& picture, char* message,
                    unsigned* width, unsigned* height) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFail;
    errors.manager.emit_message = jpegMessage;
    errors.message[0] = 0;
    if (setjmp(errors.jump)) {
        std::strcpy(message, errors.message);
        jpeg_destroy_decompress(&info);
        return JpegStep::Failed;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kJpegMemoryBytes;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    *width = info.image_width;
    *height = info.image_height;
    if (info.image_width < 1 || info.image_width > static_cast<unsigned>(kMaxPictureSide) ||
        info.image_height < 1 || info.image_height > static_cast<unsigned>(kMaxPictureSide)) {
        jpeg_destroy_decompress(&info);
        return JpegStep::TooBig;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK
                           : std::endian::native == std::endian::little ? JCS_EXT_BGRA
                                                                         : JCS_EXT_ARGB;
    jpeg_start_decompress(&info);
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    picture.pixels.resize(static_cast<size_t>(info.output_width) * info.output_height);
    // Photoshop writes CMYK inverted and says so with its APP14 marker.
    const bool inverted = info.saw_Adobe_marker;
    while (info.output_scanline < info.output_height) {
        uint32_t* row = picture.pixels.data() + static_cast<size_t>(info.output_scanline) * picture.width;
        JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(row)};
        jpeg_read_scanlines(&info, rows, 1);
        if (!cmyk) continue;
        // Four bytes a pixel, C M Y K, converted in place into the same word.
        auto* bytes = reinterpret_cast<uint8_t*>(row);
        for (int x = 0; x < picture.width; ++x, bytes += 4) {
            int c = bytes[0], m = bytes[1], y = bytes[2], k = bytes[3];
            if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            row[x] = rgb(static_cast<uint8_t>((c * k + 127) / 255), static_cast<uint8_t>((m * k + 127) / 255),
                         static_cast<uint8_t>((y * k + 127) / 255));
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return JpegStep::Done;
}

}  // namespace

base::Expected<Picture, std::string> readJpeg(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return fail("arquivo vazio, não é uma imagem JPEG");
    Picture picture;
    char message[JMSG_LENGTH_MAX] = {};
    unsigned width = 0, height = 0;
    switch (decodeJpeg(bytes.data(), bytes.size(), picture, message, &width, &height)) {
        case JpegStep::Done: return picture;
        case JpegStep::TooBig:
            return fail("imagem JPEG de " + number(width) + " x " + number(height) +
                        " pixels fora do tamanho aceito (lados de 1 a " + number(kMaxPictureSide) + ")");
        case JpegStep::Failed: break;
    }
    // libjpeg's messages are ASCII English; ours in front says what happened.
    return fail(std::string("imagem JPEG ilegível: ") + message);
}

Picture makePicture(int width, int height, uint32_t colour) {
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) return {};
    return Picture{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, colour)};
}

namespace {

uint32_t blend(uint32_t over, uint32_t under) {
    const uint32_t a = over >> 24;
    if (a == 0xFF) return over;
    if (a == 0) return under | kOpaque;
    auto mix = [a](uint32_t o, uint32_t u) { return (o * a + u * (255 - a) + 127) / 255; };
    return kOpaque | mix((over >> 16) & 0xFF, (under >> 16) & 0xFF) << 16 |
           mix((over >> 8) & 0xFF, (under >> 8) & 0xFF) << 8 | mix(over & 0xFF, under & 0xFF);
}

// One run of `count` pixels; `columns` maps each target pixel to its source pixel, or is null
// for a straight run.
void putRow(uint32_t* target, const uint32_t* source, const int* columns, int64_t count, PixelMode mode) {
    switch (mode) {
        case PixelMode::Copy:
            if (!columns) {
                std::memcpy(target, source, static_cast<size_t>(count) * sizeof(uint32_t));
            } else {
                for (int64_t i = 0; i < count; ++i) target[i] = source[columns[i]];
            }
            break;
        case PixelMode::Frame:
            if (!columns) {
                for (int64_t i = 0; i < count; ++i) target[i] = source[i] & 0xFFFFFF;
            } else {
                for (int64_t i = 0; i < count; ++i) target[i] = source[columns[i]] & 0xFFFFFF;
            }
            break;
        case PixelMode::Blend:
            if (!columns) {
                for (int64_t i = 0; i < count; ++i) target[i] = blend(source[i], target[i]);
            } else {
                for (int64_t i = 0; i < count; ++i) target[i] = blend(source[columns[i]], target[i]);
            }
            break;
    }
}

bool usable(const Picture& source) {
    return !source.empty() && source.pixels.size() >= static_cast<size_t>(source.width) * source.height;
}
bool usable(const PixelTarget& target) { return target.pixels && target.width > 0 && target.height > 0; }

}  // namespace

void copyRect(const Picture& source, PixelTarget target, int x, int y, int w, int h, PixelMode mode) {
    if (!usable(source) || !usable(target)) return;
    // 64 bits: positions come from effects and scripts and may be anywhere.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>({int64_t{x} + w, source.width, target.width});
    const int64_t bottom = std::min<int64_t>({int64_t{y} + h, source.height, target.height});
    for (int64_t row = top; row < bottom && left < right; ++row)
        putRow(target.pixels + row * target.width + left, source.pixels.data() + row * source.width + left,
               nullptr, right - left, mode);
}

void drawPicture(const Picture& source, PixelTarget target, int x, int y, PixelMode mode) {
    if (!usable(source) || !usable(target)) return;
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + source.width, target.width);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + source.height, target.height);
    for (int64_t row = top; row < bottom && left < right; ++row)
        putRow(target.pixels + row * target.width + left,
               source.pixels.data() + (row - y) * source.width + (left - x), nullptr, right - left, mode);
}

void stretchPicture(const Picture& source, PixelTarget target, int x, int y, int w, int h, PixelMode mode) {
    if (!usable(source) || !usable(target) || w <= 0 || h <= 0) return;
    if (w == source.width && h == source.height) return drawPicture(source, target, x, y, mode);
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + w, target.width);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + h, target.height);
    if (left >= right || top >= bottom) return;
    // Each target pixel takes the source pixel under its centre.
    std::vector<int> columns(static_cast<size_t>(right - left));
    for (int64_t tx = left; tx < right; ++tx)
        columns[tx - left] = static_cast<int>(((tx - x) * 2 + 1) * source.width / (int64_t{w} * 2));
    int64_t lastRow = -1;
    for (int64_t row = top; row < bottom; ++row) {
        const int64_t sourceRow = ((row - y) * 2 + 1) * source.height / (int64_t{h} * 2);
        uint32_t* out = target.pixels + row * target.width + left;
        // Rows repeated by an enlargement are copied from the row just made.
        if (sourceRow == lastRow && mode != PixelMode::Blend) {
            std::memcpy(out, out - target.width, static_cast<size_t>(right - left) * sizeof(uint32_t));
            continue;
        }
        putRow(out, source.pixels.data() + sourceRow * source.width, columns.data(), right - left, mode);
        lastRow = sourceRow;
    }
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

    // Encoded in memory and then written atomically, so a failure leaves any old file whole.
    std::string encoded(PNG_IMAGE_PNG_SIZE_MAX(image), '\0');
    png_alloc_size_t size = encoded.size();
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, picture.pixels.data(), 0, nullptr)) {
        const std::string reason = image.message;
        png_image_free(&image);
        return fail("não foi possível gravar a imagem PNG " + name + ": " + reason);
    }
    encoded.resize(size);
    if (auto written = writeFileAtomically(systemPath, encoded); !written)
        return fail("não foi possível gravar a imagem PNG " + name + ": " + written.error().message());
    return {};
}

}  // namespace platform
