#pragma once

// Small media files written by the tests themselves, byte by byte: a square-wave sound, a
// one-note MIDI file and an uncompressed film, so that no test depends on files it did not make.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace media_files {

inline void put16(std::vector<uint8_t>& b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
inline void put32(std::vector<uint8_t>& b, uint32_t v) { put16(b, v & 0xFFFF), put16(b, v >> 16); }
inline void putTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }
inline void writeBytes(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

// `ms` of a 440 Hz square wave, 8 kHz, 8 bits, mono.
inline void writeWave(const std::string& path, int ms) {
    const uint32_t n = 8 * ms;
    std::vector<uint8_t> b;
    putTag(b, "RIFF"), put32(b, 36 + n), putTag(b, "WAVE"), putTag(b, "fmt "), put32(b, 16);
    put16(b, 1), put16(b, 1), put32(b, 8000), put32(b, 8000), put16(b, 1), put16(b, 8);
    putTag(b, "data"), put32(b, n);
    for (uint32_t i = 0; i < n; ++i) b.push_back((i / 9) % 2 ? 200 : 56);
    writeBytes(path, b);
}

// One note of a quarter at 120 beats a minute (half a second).
inline void writeMidi(const std::string& path) {
    const std::vector<uint8_t> track = {0x00, 0xC0, 0x00, 0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0,
                                        0x00, 0xFF, 0x2F, 0x00};
    std::vector<uint8_t> b;
    putTag(b, "MThd");
    b.insert(b.end(), {0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0});
    putTag(b, "MTrk");
    b.insert(b.end(), {0, 0, 0, uint8_t(track.size())});
    b.insert(b.end(), track.begin(), track.end());
    writeBytes(path, b);
}

// An uncompressed AVI of `frames` 16 × 16 frames of one colour (0xRRGGBB), 25 a second.
inline void writeFilm(const std::string& path, int frames, uint32_t colour = 0xFF0000) {
    const uint32_t side = 16, frameBytes = side * side * 3;
    std::vector<uint8_t> strl, hdrl, movi, b;
    putTag(strl, "strh"), put32(strl, 56), putTag(strl, "vids"), putTag(strl, "DIB ");
    put32(strl, 0), put32(strl, 0), put32(strl, 0), put32(strl, 1), put32(strl, 25), put32(strl, 0);
    put32(strl, frames), put32(strl, frameBytes), put32(strl, 0xFFFFFFFF), put32(strl, 0);
    put16(strl, 0), put16(strl, 0), put16(strl, side), put16(strl, side);
    putTag(strl, "strf"), put32(strl, 40), put32(strl, 40), put32(strl, side), put32(strl, side);
    put16(strl, 1), put16(strl, 24), put32(strl, 0), put32(strl, frameBytes);
    for (int i = 0; i < 4; ++i) put32(strl, 0);
    putTag(hdrl, "hdrl"), putTag(hdrl, "avih"), put32(hdrl, 56), put32(hdrl, 40000), put32(hdrl, 0);
    put32(hdrl, 0), put32(hdrl, 0), put32(hdrl, frames), put32(hdrl, 0), put32(hdrl, 1);
    put32(hdrl, frameBytes), put32(hdrl, side), put32(hdrl, side);
    for (int i = 0; i < 4; ++i) put32(hdrl, 0);
    putTag(hdrl, "LIST"), put32(hdrl, 4 + strl.size()), putTag(hdrl, "strl");
    hdrl.insert(hdrl.end(), strl.begin(), strl.end());
    putTag(movi, "movi");
    for (int f = 0; f < frames; ++f) {
        putTag(movi, "00db"), put32(movi, frameBytes);
        for (uint32_t p = 0; p < side * side; ++p)
            movi.insert(movi.end(), {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)});  // B, G, R
    }
    putTag(b, "RIFF"), put32(b, 4 + 8 + hdrl.size() + 8 + movi.size()), putTag(b, "AVI ");
    putTag(b, "LIST"), put32(b, hdrl.size()), b.insert(b.end(), hdrl.begin(), hdrl.end());
    putTag(b, "LIST"), put32(b, movi.size()), b.insert(b.end(), movi.begin(), movi.end());
    writeBytes(path, b);
}

}  // namespace media_files
