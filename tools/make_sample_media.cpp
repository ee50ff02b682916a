// Draws the pictures and synthesizes the sounds of the two sample games, so that every byte
// the samples ship is ours. Pictures are flat shapes in strong, dark-against-light colours
// (the text on the slides is white, and many of our players see little); sounds are a few
// tones at 11025 Hz, 8 bits, mono, the format the program's own recordings use. The output
// is the same on every run, so the files under data/jogos can be regenerated and compared.
//
//   make_sample_media GAMES_FOLDER      (writes GAMES_FOLDER/quiz_bichos/... and casa_da_vovo/...)

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "platform/picture.h"

namespace {

using platform::Picture;

constexpr uint32_t kClear = 0x00000000;

// ---- pictures --------------------------------------------------------------------------

void plot(Picture& p, int x, int y, uint32_t colour) {
    if (x >= 0 && y >= 0 && x < p.width && y < p.height) p.pixels[size_t(y) * p.width + x] = colour;
}

void fillWhere(Picture& p, uint32_t colour, const std::function<bool(double, double)>& inside) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (inside(x + 0.5, y + 0.5)) plot(p, x, y, colour);
}

void rect(Picture& p, int x, int y, int w, int h, uint32_t colour) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) plot(p, i, j, colour);
}

void ellipse(Picture& p, double cx, double cy, double rx, double ry, uint32_t colour) {
    fillWhere(p, colour, [=](double x, double y) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0;
    });
}

void circle(Picture& p, double cx, double cy, double r, uint32_t colour) { ellipse(p, cx, cy, r, r, colour); }

void triangle(Picture& p, double ax, double ay, double bx, double by, double cx, double cy, uint32_t colour) {
    fillWhere(p, colour, [=](double x, double y) {
        auto side = [&](double x1, double y1, double x2, double y2) { return (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1); };
        const double d1 = side(ax, ay, bx, by), d2 = side(bx, by, cx, cy), d3 = side(cx, cy, ax, ay);
        return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
    });
}

// A thick segment: every pixel within half the width of the line from a to b.
void stroke(Picture& p, double ax, double ay, double bx, double by, double width, uint32_t colour) {
    fillWhere(p, colour, [=](double x, double y) {
        const double vx = bx - ax, vy = by - ay;
        const double t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
        const double dx = x - (ax + t * vx), dy = y - (ay + t * vy);
        return dx * dx + dy * dy <= width * width / 4;
    });
}

// Night over the forest: a dark sky, a moon, two rows of tree tops. Dark enough that white
// letters stay readable anywhere on it; small, since it is stretched over the whole slide.
Picture forest() {
    Picture p = platform::makePicture(200, 125, 0xFF0B1E3A);
    rect(p, 0, 60, 200, 65, 0xFF0C3318);
    circle(p, 170, 22, 10, 0xFF6E6A4A);
    for (int i = 0; i < 9; ++i) circle(p, 12 + i * 24, 70 + (i % 2) * 4, 18, 0xFF114A22);
    for (int i = 0; i < 11; ++i) circle(p, i * 20, 100 + (i % 3) * 3, 16, 0xFF0A2A12);
    return p;
}

// A jaguar's face: orange with black rosettes, round ears, green eyes.
Picture jaguar() {
    Picture p = platform::makePicture(240, 240, kClear);
    circle(p, 58, 58, 34, 0xFFE59A1E);
    circle(p, 182, 58, 34, 0xFFE59A1E);
    circle(p, 58, 58, 16, 0xFF3A2408);
    circle(p, 182, 58, 16, 0xFF3A2408);
    ellipse(p, 120, 130, 100, 95, 0xFFE59A1E);
    ellipse(p, 120, 178, 52, 44, 0xFFF6E7C8);  // the muzzle
    for (auto [x, y] : {std::pair{70, 92}, {170, 92}, {52, 140}, {188, 140}, {120, 64}, {92, 200}, {148, 200}}) {
        circle(p, x, y, 11, 0xFF1A1208);
        circle(p, x, y, 5, 0xFFC8801A);
    }
    ellipse(p, 88, 118, 16, 11, 0xFF2E8B3A);
    ellipse(p, 152, 118, 16, 11, 0xFF2E8B3A);
    ellipse(p, 88, 118, 5, 10, 0xFF000000);
    ellipse(p, 152, 118, 5, 10, 0xFF000000);
    triangle(p, 106, 160, 134, 160, 120, 176, 0xFF3A1A10);  // the nose
    stroke(p, 120, 176, 120, 190, 4, 0xFF3A1A10);
    return p;
}

// A toucan on a branch: black body, white throat, the big orange beak with its black tip.
Picture toucan() {
    Picture p = platform::makePicture(240, 240, kClear);
    stroke(p, 10, 210, 230, 196, 14, 0xFF6B4424);  // the branch
    ellipse(p, 86, 130, 50, 72, 0xFF101010);
    ellipse(p, 100, 92, 28, 30, 0xFFF4F1E0);
    circle(p, 96, 70, 34, 0xFF101010);
    circle(p, 104, 64, 12, 0xFF3DA5E0);
    circle(p, 104, 64, 5, 0xFF000000);
    triangle(p, 124, 50, 124, 96, 232, 84, 0xFFF08A12);
    triangle(p, 124, 50, 232, 84, 200, 60, 0xFFF8C21C);
    triangle(p, 212, 70, 232, 84, 214, 88, 0xFF101010);
    ellipse(p, 70, 204, 9, 18, 0xFF4A6FD0);  // feet and tail
    ellipse(p, 100, 204, 9, 18, 0xFF4A6FD0);
    triangle(p, 56, 180, 92, 180, 60, 236, 0xFF101010);
    return p;
}

// Grandma's house at dusk: dark sky, the house with its lit window, the fence of the gate.
Picture house() {
    Picture p = platform::makePicture(200, 125, 0xFF2A1E4A);
    rect(p, 0, 95, 200, 30, 0xFF243A16);
    circle(p, 30, 22, 8, 0xFFB8B08A);
    triangle(p, 40, 52, 160, 52, 100, 18, 0xFF7A2418);
    rect(p, 50, 52, 100, 46, 0xFF8A6A44);
    rect(p, 62, 62, 22, 18, 0xFFE8C860);
    rect(p, 116, 62, 22, 36, 0xFF3A2414);
    for (int x = 2; x < 200; x += 12) rect(p, x, 100, 5, 20, 0xFF5A4A32);
    rect(p, 0, 106, 200, 3, 0xFF5A4A32);
    return p;
}

// The living room's wall clock: wooden case, white face, hands at ten past ten.
Picture wallClock() {
    Picture p = platform::makePicture(240, 240, kClear);
    circle(p, 120, 100, 96, 0xFF6B3A1A);
    rect(p, 96, 180, 48, 56, 0xFF6B3A1A);
    circle(p, 120, 100, 80, 0xFFF8F4E8);
    for (int h = 0; h < 12; ++h) {
        const double a = h * std::numbers::pi / 6;
        circle(p, 120 + 66 * std::sin(a), 100 - 66 * std::cos(a), h % 3 == 0 ? 7 : 4, 0xFF202020);
    }
    stroke(p, 120, 100, 120 - 40, 100 - 22, 8, 0xFF202020);  // hour hand
    stroke(p, 120, 100, 120 + 50, 100 - 34, 5, 0xFF202020);  // minute hand
    circle(p, 120, 100, 7, 0xFFB02020);
    circle(p, 120, 214, 14, 0xFFD8B040);  // the pendulum
    return p;
}

// ---- sounds ----------------------------------------------------------------------------

constexpr int kRate = 11025;

struct Sound {
    std::vector<double> samples;  // -1..1
    void ensure(size_t n) {
        if (samples.size() < n) samples.resize(n, 0.0);
    }
};

// A note with a quick attack and an exponential fall, a little second harmonic for colour.
void note(Sound& s, double startS, double lengthS, double hz, double volume, double bendHz = 0) {
    const size_t first = size_t(startS * kRate), count = size_t(lengthS * kRate);
    s.ensure(first + count);
    double phase = 0;
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / kRate;
        const double f = hz + bendHz * t / lengthS;
        phase += 2 * std::numbers::pi * f / kRate;
        const double attack = std::min(1.0, t / 0.01);
        const double fall = std::exp(-3.0 * t / lengthS) * std::min(1.0, (lengthS - t) / 0.02);
        s.samples[first + i] += volume * attack * fall * (std::sin(phase) + 0.3 * std::sin(2 * phase));
    }
}

// A short burst of filtered noise: ticks, clucks and creaks start from this.
void click(Sound& s, double startS, double lengthS, double volume, uint32_t seed, double smoothing) {
    const size_t first = size_t(startS * kRate), count = size_t(lengthS * kRate);
    s.ensure(first + count);
    double level = 0;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double white = double(seed >> 8) / double(1u << 24) * 2 - 1;
        level += (white - level) * smoothing;
        s.samples[first + i] += volume * level * std::exp(-5.0 * double(i) / double(count));
    }
}

std::vector<uint8_t> waveFile(const Sound& sound) {
    std::vector<uint8_t> out;
    auto u32 = [&out](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&out](uint16_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    auto tag = [&out](const char* t) { out.insert(out.end(), t, t + 4); };
    const auto n = uint32_t(sound.samples.size());
    tag("RIFF"); u32(36 + n + n % 2); tag("WAVE");
    tag("fmt "); u32(16); u16(1); u16(1); u32(kRate); u32(kRate); u16(1); u16(8);
    tag("data"); u32(n);
    for (double v : sound.samples) out.push_back(uint8_t(std::lround(128 + 127 * std::clamp(v, -1.0, 1.0))));
    if (n % 2) out.push_back(0x80);  // chunks are padded to an even length
    return out;
}

Sound rightAnswer() {  // C, E, G, C rising
    Sound s;
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    for (int i = 0; i < 4; ++i) note(s, i * 0.12, i == 3 ? 0.45 : 0.16, notes[i], 0.45);
    return s;
}

Sound wrongAnswer() {  // two low notes falling
    Sound s;
    note(s, 0.0, 0.25, 311.13, 0.5, -20);
    note(s, 0.25, 0.45, 233.08, 0.5, -30);
    return s;
}

Sound fanfare() {  // the end of the quiz: G G G C, the last one long, over a low C
    Sound s;
    const double times[] = {0.0, 0.15, 0.3, 0.45};
    const double notes[] = {392.0, 392.0, 392.0, 523.25};
    for (int i = 0; i < 4; ++i) note(s, times[i], i == 3 ? 0.9 : 0.13, notes[i], 0.4);
    note(s, 0.45, 0.9, 130.81, 0.3);
    return s;
}

Sound tickTock() {  // the wall clock: tick high, tock low, twice
    Sound s;
    for (int i = 0; i < 4; ++i) {
        click(s, i * 0.4, 0.04, 0.8, 7u + uint32_t(i), i % 2 ? 0.25 : 0.8);
        note(s, i * 0.4, 0.05, i % 2 ? 900 : 1400, 0.25);
    }
    s.ensure(size_t(1.6 * kRate));
    return s;
}

Sound hens() {  // three clucks, each a short bent note over a little noise
    Sound s;
    const double starts[] = {0.0, 0.22, 0.5};
    const double pitch[] = {620, 700, 560};
    for (int i = 0; i < 3; ++i) {
        note(s, starts[i], 0.12, pitch[i], 0.45, -250);
        click(s, starts[i], 0.06, 0.3, 31u + uint32_t(i), 0.5);
    }
    s.ensure(size_t(0.8 * kRate));
    return s;
}

Sound gate() {  // the old gate creaking open, then the latch
    Sound s;
    const size_t count = size_t(0.9 * kRate);
    s.ensure(count + size_t(0.2 * kRate));
    double phase = 0;
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / kRate;
        phase += 2 * std::numbers::pi * (180 + 160 * t + 25 * std::sin(40 * t)) / kRate;
        const double saw = 2 * (phase / (2 * std::numbers::pi) - std::floor(phase / (2 * std::numbers::pi))) - 1;
        s.samples[i] += 0.3 * saw * std::min(1.0, t / 0.05) * std::min(1.0, (0.9 - t) / 0.1);
    }
    click(s, 0.92, 0.06, 0.9, 99u, 0.6);
    return s;
}

// ---- output ------------------------------------------------------------------------------

bool writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    FILE* out = std::fopen(path.c_str(), "wb");
    const bool ok = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return (out ? std::fclose(out) == 0 : false) && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: make_sample_media PASTA_DOS_JOGOS\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    struct PictureFile { const char* name; Picture (*draw)(); };
    struct SoundFile { const char* name; Sound (*make)(); };
    const PictureFile pictures[] = {
        {"quiz_bichos/mata.png", forest},       {"quiz_bichos/onca.png", jaguar},
        {"quiz_bichos/tucano.png", toucan},     {"casa_da_vovo/casa.png", house},
        {"casa_da_vovo/relogio.png", wallClock},
    };
    const SoundFile sounds[] = {
        {"quiz_bichos/certo.wav", rightAnswer}, {"quiz_bichos/errado.wav", wrongAnswer},
        {"quiz_bichos/fim.wav", fanfare},       {"casa_da_vovo/relogio.wav", tickTock},
        {"casa_da_vovo/galinhas.wav", hens},    {"casa_da_vovo/portao.wav", gate},
    };
    int failures = 0;
    for (const PictureFile& file : pictures) {
        std::error_code ec;
        std::filesystem::create_directories((root / file.name).parent_path(), ec);
        if (auto written = platform::writePng(file.draw(), (root / file.name).string()); !written) {
            std::fprintf(stderr, "make_sample_media: %s\n", written.error().c_str());
            ++failures;
        }
    }
    for (const SoundFile& file : sounds) {
        std::error_code ec;
        std::filesystem::create_directories((root / file.name).parent_path(), ec);
        if (!writeBytes(root / file.name, waveFile(file.make()))) {
            std::fprintf(stderr, "make_sample_media: não foi possível gravar %s\n", (root / file.name).c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
