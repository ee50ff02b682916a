/*
 * Checks a RIFF/WAVE file held in memory and returns its PCM format with the sample bytes, or a
 * Portuguese message in code page 1252 explaining the refusal. parseWave walks the chunks after
 * the 12-byte header. It hands the fmt chunk body to parseFormat, then stops at the first data
 * chunk, whose samples it copies. Only plain or extensible PCM with 1 or 2 channels, 8 or 16 bits
 * and 4000 to 192000 Hz is accepted.
 */
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "base/text.h"
#include "platform/audio.h"

namespace platform {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr size_t kFmtMinBytes = 16;
constexpr size_t kFmtExtensibleBytes = 40;
// The GUID of an extensible PCM file after its leading format code.
constexpr uint8_t kPcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Little-endian reads, as RIFF stores its numbers; the caller must make sure 2 or 4 bytes are
// present.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// Compares only the four tag characters, not the literal's terminating zero.
bool tagIs(const uint8_t* p, const char (&tag)[5]) { return std::memcmp(p, tag, 4) == 0; }

base::unexpected<std::string> fail(std::string_view utf8Message) {
    return base::unexpected(base::cp1252(utf8Message));
}

// Reads the fmt chunk's body (`size` bytes, all present).
base::Expected<PcmFormat, std::string> parseFormat(const uint8_t* p, uint64_t size) {
    if (size < kFmtMinBytes) return fail("bloco fmt curto demais");
    uint16_t tag = le16(p);
    // An extensible header carries its real format code at offset 24; it replaces the tag only
    // when the rest of the GUID matches, so other extensible formats keep 0xFFFE and are refused.
    if (tag == kFormatExtensible && size >= kFmtExtensibleBytes &&
        std::memcmp(p + 26, kPcmGuidTail, sizeof kPcmGuidTail) == 0)
        tag = le16(p + 24);
    if (tag != kFormatPcm)
        return fail("formato de som " + std::to_string(tag) + " não aceito (só PCM)");
    PcmFormat f;
    f.channels = le16(p + 2);
    const uint32_t rate = le32(p + 4);
    f.bitsPerSample = le16(p + 14);
    if (f.channels != 1 && f.channels != 2)
        return fail(std::to_string(f.channels) + " canais não aceitos (só 1 ou 2)");
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16)
        return fail("amostras de " + std::to_string(f.bitsPerSample) +
                    " bits não aceitas (só 8 ou 16)");
    if (rate < 4000 || rate > 192000)
        return fail("taxa de amostragem de " + std::to_string(rate) +
                    " Hz fora do intervalo aceito (4000 a 192000)");
    f.sampleRate = static_cast<int>(rate);
    return f;
}

}  // namespace

base::Expected<WaveData, std::string> parseWave(const std::vector<uint8_t>& bytes) {
    const uint64_t size = bytes.size();
    const uint8_t* data = bytes.data();
    if (size < 12) return fail("arquivo curto demais para ser um som WAVE");
    if (!tagIs(data, "RIFF")) return fail("o arquivo não começa com RIFF");
    if (!tagIs(data + 8, "WAVE")) return fail("o arquivo RIFF não é um som WAVE");

    // The RIFF size is often wrong in files found in the wild, so the chunks are walked up to
    // the real end of the file instead.
    std::optional<PcmFormat> format;
    // Stops when fewer than 8 bytes remain, so a trailing partial header is ignored instead of
    // read past the end.
    for (uint64_t pos = 12; pos + 8 <= size;) {
        const uint8_t* header = data + pos;
        const uint64_t declared = le32(header + 4);
        const uint64_t body = pos + 8;
        const uint64_t present = size - body;
        if (tagIs(header, "fmt ")) {
            // The fmt body must be whole; a later fmt chunk replaces an earlier one.
            if (declared > present) return fail("bloco fmt cortado no fim do arquivo");
            auto f = parseFormat(data + body, declared);
            if (!f) return base::unexpected(f.error());
            format = *f;
        } else if (tagIs(header, "data")) {
            if (!format) return fail("bloco data antes do bloco fmt");
            const uint64_t frameBytes = uint64_t{static_cast<unsigned>(format->channels)} *
                                        static_cast<unsigned>(format->bitsPerSample / 8);
            // A cut data chunk keeps what is present, trimmed to whole frames: for 16-bit stereo
            // frameBytes is 4, so 1003 bytes become 1000. It is never zero, since parseFormat
            // allows only 1 or 2 channels of 8 or 16 bits.
            uint64_t length = std::min(declared, present);
            length -= length % frameBytes;
            WaveData wave;
            wave.format = *format;
            wave.pcm.assign(data + body, data + body + length);
            return wave;
        }
        // Chunks are padded to an even length; the pad byte is not counted in the size.
        pos = body + declared + (declared & 1);
    }
    // Reached when the walk ends before any data chunk.
    if (!format) return fail("falta o bloco fmt");
    return fail("falta o bloco data");
}

}  // namespace platform
