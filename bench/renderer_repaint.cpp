// Full repaint: the renderer paints all 80×25 cells of a screen of mixed text and colours
// into its framebuffer (16×32 cells: a 1280×800 window), against a plain copy of a
// framebuffer that size, the least any repaint can cost. Prints both times and their ratio
// (the repaint's cost in copies of the framebuffer).
//
//   bench_renderer [--repaints=200] [--rounds=5]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "timing.h"
#include "platform/renderer.h"

namespace {

// A screen as the program draws them: words of text (accented letters too) in runs of a few
// colour pairs, a highlighted menu bar, blank stretches.
void makeScreen(std::vector<uint8_t>& chars, std::vector<uint8_t>& attrs) {
    static const uint8_t kAttrs[] = {0x0F, 0x1E, 0x70, 0x4F, 0x0A, 0x2F};
    uint32_t state = 2024;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    uint8_t attr = kAttrs[0];
    for (size_t i = 0; i < chars.size(); ++i) {
        if (next() % 12 == 0) attr = kAttrs[next() % std::size(kAttrs)];
        const uint32_t r = next() % 100;
        chars[i] = r < 15   ? ' '
                   : r < 22 ? static_cast<uint8_t>(0xE0 + next() % 32)
                            : static_cast<uint8_t>('!' + next() % 94);
        attrs[i] = attr;
    }
}

}  // namespace

int main(int argc, char** argv) {
    int repaints = 200;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a.starts_with("--repaints=")) repaints = std::max(1, std::atoi(argv[i] + 11));
        else if (a.starts_with("--rounds=")) rounds = std::max(1, std::atoi(argv[i] + 9));
        else {
            std::fprintf(stderr, "uso: bench_renderer [--repaints=200] [--rounds=5]\n");
            return 2;
        }
    }

    platform::FontRequest request;
    request.cellWidth = 16;
    request.cellHeight = 32;
    auto created = platform::Renderer::create(request);
    if (!created) {
        std::fprintf(stderr, "%s\n", created.error().c_str());
        return 1;
    }
    platform::Renderer& renderer = **created;

    std::vector<uint8_t> chars(platform::kScreenColumns * platform::kScreenRows);
    std::vector<uint8_t> attrs(chars.size());
    makeScreen(chars, attrs);
    platform::ScreenView view;
    view.chars = chars.data();
    view.attrs = attrs.data();
    view.caretVisible = true;
    view.cursorColumn = 10;
    view.cursorRow = 5;

    // The first painting draws each different cell once; what is timed is every repaint after.
    auto firstStart = std::chrono::steady_clock::now();
    renderer.render(view, 0, true);
    std::chrono::duration<double> first = std::chrono::steady_clock::now() - firstStart;
    unsigned checksum = 0;
    double ours = bestSeconds(rounds, [&] {
        for (int i = 0; i < repaints; ++i) {
            renderer.render(view, 0, true);
            checksum += renderer.pixels()[static_cast<size_t>(i) * 7919 % renderer.pixels().size()];
        }
    });

    std::vector<uint32_t> copy(renderer.pixels().size());
    const size_t bytes = copy.size() * sizeof(uint32_t);
    double floor = bestSeconds(rounds, [&] {
        for (int i = 0; i < repaints; ++i) {
            std::memcpy(copy.data(), renderer.pixels().data(), bytes);
            checksum += copy[static_cast<size_t>(i) * 7919 % copy.size()];
        }
    });

    const double oursMs = ours / repaints * 1000;
    const double floorMs = floor / repaints * 1000;
    std::printf("face: %s, %dx%d pixels\n", renderer.faceName().c_str(), renderer.width(), renderer.height());
    std::printf("first painting (glyphs drawn and coloured): %.3f ms\n", first.count() * 1000);
    std::printf("full repaint: %.3f ms\n", oursMs);
    std::printf("framebuffer copy: %.3f ms\n", floorMs);
    std::printf("ratio: %.2f (repaint / copy)\n", floorMs > 0 ? oursMs / floorMs : 0.0);
    std::printf("(checksum %u)\n", checksum);
    return 0;
}
