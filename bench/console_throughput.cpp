// Console throughput: the same text, long and short lines so that the window scrolls, written
// through our 80×25 cell model and through libvterm's 80×25 screen in the same run. Prints
// both rates and their ratio (above 1: we are faster).
//
//   bench_console [--megabytes=10] [--rounds=5]

#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "timing.h"
#include "console/screen.h"

namespace {

// Deterministic text: words of printable ASCII, lines from empty to three screens wide,
// each ended by CR LF (what the program writes, and what a terminal needs for a new line).
std::string makeText(size_t bytes) {
    std::string text;
    text.reserve(bytes + 512);
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    while (text.size() < bytes) {
        size_t length = (next() % 4 == 0) ? next() % 240 : next() % 60;
        for (size_t i = 0; i < length; ++i) {
            uint32_t r = next() % 64;
            text += r < 10 ? ' ' : static_cast<char>('!' + (r * 7 + i) % 94);
        }
        text += "\r\n";
    }
    return text;
}

constexpr size_t kChunk = 4096;  // the size of one write, as a program's output would come

}  // namespace

int main(int argc, char** argv) {
    double megabytes = 10;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a.starts_with("--megabytes=")) megabytes = std::atof(argv[i] + 12);
        else if (a.starts_with("--rounds=")) rounds = std::max(1, std::atoi(argv[i] + 9));
        else {
            std::fprintf(stderr, "uso: bench_console [--megabytes=10] [--rounds=5]\n");
            return 2;
        }
    }
    const std::string text = makeText(static_cast<size_t>(megabytes * 1024 * 1024));
    const std::string_view all = text;

    unsigned checksum = 0;
    double ours = bestSeconds(rounds, [&] {
        console::Screen screen;
        for (size_t at = 0; at < all.size(); at += kChunk) {
            screen.write(all.substr(at, kChunk));
            checksum += screen.takeDirtyRows();
        }
        checksum += screen.charAt(0, 24);
    });

    double peer = bestSeconds(rounds, [&] {
        VTerm* vt = vterm_new(console::kRows, console::kColumns);
        vterm_set_utf8(vt, 0);
        VTermScreen* vts = vterm_obtain_screen(vt);
        vterm_screen_reset(vts, 1);
        for (size_t at = 0; at < all.size(); at += kChunk) {
            std::string_view piece = all.substr(at, kChunk);
            vterm_input_write(vt, piece.data(), piece.size());
        }
        VTermScreenCell cell;
        vterm_screen_get_cell(vts, VTermPos{24, 0}, &cell);
        checksum += cell.chars[0];
        vterm_free(vt);
    });

    const double mb = static_cast<double>(text.size()) / (1024 * 1024);
    std::printf("text: %.2f MB, best of %d rounds (checksum %u)\n", mb, rounds, checksum);
    std::printf("ludomar console: %8.1f MB/s\n", mb / ours);
    std::printf("libvterm screen: %8.1f MB/s\n", mb / peer);
    std::printf("ratio (ludomar / libvterm): %.2fx\n", peer / ours);
    return 0;
}
