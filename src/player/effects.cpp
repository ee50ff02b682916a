#include "player/effects.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/random.h"
#include "base/text.h"
#include "console/console.h"

namespace player {

namespace {

// Each step copies straight into the window and then lets the console's delay run, so keys
// and speech go on while the picture appears; the pauses alone pace an effect.
constexpr int kStripPixels = 16;
constexpr int kStripPauseMs = 10;
constexpr int kEdgePixels = 4;
constexpr int kEdgePauseMs = 5;
constexpr int kBlockPixels = 8;
constexpr int kBlocksPerPause = 512;

using Effect = void (*)(const platform::Picture&);

void copy(const platform::Picture& p, int x, int y, int w, int h) { console::blitToWindow(p, x, y, w, h); }
void copyAll(const platform::Picture& p) { copy(p, 0, 0, p.width, p.height); }

void fromLeft(const platform::Picture& p) {
    for (int x = 0; x < p.width; x += kStripPixels) {
        copy(p, x, 0, kStripPixels, p.height);
        console::delayMs(kStripPauseMs);
    }
}

// Backwards in steps of a strip, the last step cut short so that the final strip starts at 0.
template <typename CopyAt>
void backwards(int size, CopyAt copyAt) {
    int at = size - 1;
    while (at >= 0) {
        copyAt(at);
        console::delayMs(kStripPauseMs);
        at -= kStripPixels;
        if (at > -kStripPixels && at < 0) at = 0;
    }
}

void fromRight(const platform::Picture& p) {
    backwards(p.width, [&p](int x) { copy(p, x, 0, kStripPixels, p.height); });
}

void fromTop(const platform::Picture& p) {
    for (int y = 0; y < p.height; y += kStripPixels) {
        copy(p, 0, y, p.width, kStripPixels);
        console::delayMs(kStripPauseMs);
    }
}

void fromBottom(const platform::Picture& p) {
    backwards(p.height, [&p](int y) { copy(p, 0, y, p.width, kStripPixels); });
}

// The two sides meet in the middle only when half the width is a whole number of steps; the
// effects that close in from both sides end with a whole copy, so no seam in the middle stays
// unshown until the slide is installed.
void fromBothSides(const platform::Picture& p) {
    for (int x = 0; x <= p.width / 2; x += kEdgePixels) {
        copy(p, x, 0, kEdgePixels, p.height);
        copy(p, p.width - x, 0, kEdgePixels, p.height);
        console::delayMs(kEdgePauseMs);
    }
    copyAll(p);
}

void fromTopAndBottom(const platform::Picture& p) {
    for (int y = 0; y <= p.height / 2; y += kEdgePixels) {
        copy(p, 0, y, p.width, kEdgePixels);
        copy(p, 0, p.height - y, p.width, kEdgePixels);
        console::delayMs(kEdgePauseMs);
    }
    copyAll(p);
}

void closingFrame(const platform::Picture& p) {
    const int half = p.width / 2, halfH = p.height / 2;
    for (int d = 0; d - 3 <= halfH && d - 3 <= half; d += kEdgePixels) {
        copy(p, d, 0, kEdgePixels, p.height);
        copy(p, p.width - d, 0, kEdgePixels, p.height);
        copy(p, 0, d, p.width, kEdgePixels);
        copy(p, 0, p.height - d, p.width, kEdgePixels);
        console::delayMs(kEdgePauseMs);
    }
    copyAll(p);
}

void growing(const platform::Picture& p) {
    const int half = p.width / 2, halfH = p.height / 2;
    for (int d = kStripPixels; d < half; d += kStripPixels) {
        int top = halfH - d, h = d;
        if (halfH - d < 1) {
            top = 0;
            h = halfH;
        }
        console::stretchToWindow(p, half - d, top, 2 * d, 2 * h);
        console::delayMs(kStripPauseMs);
    }
    copyAll(p);
}

void diagonal(const platform::Picture& p) {
    for (int x = 0; x < p.width; x += 2 * kStripPixels) {
        const int v = static_cast<int>(static_cast<int64_t>(x) * p.height / p.width);
        // The whole picture at its own size, its corner at (W − x, H − v).
        console::stretchToWindow(p, p.width - x, p.height - v, p.width, p.height);
        console::delayMs(kEdgePauseMs);
    }
    copyAll(p);
}

void randomBlocks(const platform::Picture& p) {
    const int columns = p.width / kBlockPixels, rows = p.height / kBlockPixels;
    std::vector<std::pair<int, int>> blocks;
    blocks.reserve(static_cast<size_t>(std::max(columns, 0)) * std::max(rows, 0));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) blocks.emplace_back(c * kBlockPixels, r * kBlockPixels);
    const int64_t n = static_cast<int64_t>(blocks.size());
    for (int64_t i = 0; i < n; ++i) std::swap(blocks[i], blocks[base::randomBelow(n)]);
    for (int64_t i = 0; i < n; ++i) {
        if (i % kBlocksPerPause == 0) console::delayMs(kEdgePauseMs);
        copy(p, blocks[i].first, blocks[i].second, kBlockPixels, kBlockPixels);
    }
}

struct NamedEffect {
    const char* name;
    Effect run;
};

constexpr NamedEffect kEffects[] = {
    {"ESQUERDA", fromLeft},
    {"DIREITA", fromRight},
    {"CIMA", fromTop},
    {"BAIXO", fromBottom},
    {"ESQUERDA DIREITA", fromBothSides},
    {"CIMA BAIXO", fromTopAndBottom},
    {"QUADRADOS", closingFrame},
    {"CRESCER", growing},
    {"DIAGONAL", diagonal},
    {"PREENCHER", randomBlocks},
};

}  // namespace

void transitionEffect(std::string_view name, const platform::Picture& source) {
    if (source.empty()) return;
    const std::string wanted = base::upperCaseText(base::trimBlanks(name));
    for (const NamedEffect& effect : kEffects) {
        if (wanted == effect.name) {
            effect.run(source);
            return;
        }
    }
    copyAll(source);
}

}  // namespace player
