// Transition effects: one step of each of the ten effects (the copies into the window between
// two of its pauses) revealing a 1280×758 slide on a 1280×800 window. The pauses themselves
// run on a virtual clock, so only the work between them is timed. A step must stay well
// under a millisecond so that the pauses pace the effect; each step is also given as a
// multiple of a memcpy of the whole slide picture, the least a full copy can cost, and a whole
// copy through the window (blitToWindow) is shown beside it.
//
//   bench_effect_step [--rounds=10] [--smoke]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "timing.h"
#include "base/clock.h"
#include "console/config.h"
#include "console/console.h"
#include "platform/display.h"
#include "platform/picture.h"
#include "platform/renderer.h"
#include "player/effects.h"

namespace {

double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A window that notes the real time spent between the pauses of an effect: every pause
// reaches waitForEvents, which lets the virtual clock run and starts the next step.
class SteppingBackend final : public platform::DisplayBackend {
public:
    explicit SteppingBackend(std::unique_ptr<platform::Renderer> renderer) : m_renderer(std::move(renderer)) {}

    void poll(const platform::PollContext&, std::vector<platform::InputEvent>&) override {}
    void waitForEvents(const platform::PollContext&, int timeoutMs) override {
        if (m_timing) endStep();
        base::clock().sleepMs(timeoutMs);
        m_stepStart = nowSeconds();
    }
    platform::Renderer* renderer() override { return m_renderer.get(); }
    std::string_view name() const override { return "bench"; }

    void begin() {
        m_steps.clear();
        m_timing = true;
        m_stepStart = nowSeconds();
    }
    // The work after the last pause is a step too (the closing whole copy of most effects).
    const std::vector<double>& end() {
        endStep();
        m_timing = false;
        return m_steps;
    }

private:
    void endStep() { m_steps.push_back(nowSeconds() - m_stepStart); }

    std::unique_ptr<platform::Renderer> m_renderer;
    bool m_timing = false;
    double m_stepStart = 0;
    std::vector<double> m_steps;
};

// A slide's worth of varied pixels, opaque.
platform::Picture slidePicture(int width, int height) {
    platform::Picture p = platform::makePicture(width, height, 0xFF000000);
    uint32_t seed = 11;
    for (uint32_t& pixel : p.pixels) {
        seed = seed * 1664525u + 1013904223u;
        pixel = 0xFF000000u | (seed >> 8);
    }
    return p;
}

struct Measure {
    int steps = 0;
    double median = 1e30;  // seconds: the best over the rounds of each round's median step
    double worst = 1e30;   // and of each round's slowest step
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 10;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a.starts_with("--rounds=")) rounds = std::max(1, std::atoi(argv[i] + 9));
        else if (a == "--smoke") rounds = 1;
        else {
            std::fprintf(stderr, "uso: bench_effect_step [--rounds=10] [--smoke]\n");
            return 2;
        }
    }

    // The user's settings are not read.
    console::setConfigLocations({"/nonexistent/Ouvira.ini", "/nonexistent/sistema.ini", ""});
    base::clock().setVirtual(true);
    SteppingBackend* window = nullptr;
    console::ConsoleSetup setup;
    setup.makeBackend = [&window](const console::VideoSettings&) -> std::unique_ptr<platform::DisplayBackend> {
        platform::FontRequest request;
        request.cellWidth = 16;
        request.cellHeight = 32;
        auto renderer = platform::Renderer::create(request);
        if (!renderer) return nullptr;
        auto backend = std::make_unique<SteppingBackend>(std::move(*renderer));
        window = backend.get();
        return backend;
    };
    console::configureConsole(std::move(setup));
    if (console::windowPixelWidth() != 1280 || console::windowPixelHeight() != 800 || !window) {
        std::fprintf(stderr, "bench_effect_step: no 1280 x 800 window\n");
        return 1;
    }
    const platform::Picture slide = slidePicture(1280, 800 - 42);
    const size_t bytes = slide.pixels.size() * sizeof(uint32_t);

    // The floor: a memcpy of the whole slide picture into a framebuffer-sized block.
    std::vector<uint32_t> target(slide.pixels.size());
    const int copies = 20;
    const double memcpySeconds = bestSeconds(rounds * 5, [&] {
        for (int i = 0; i < copies; ++i) {
            std::memcpy(target.data(), slide.pixels.data(), bytes);
            asm volatile("" : : "r"(target.data()) : "memory");
        }
    }) / copies;
    const double blitSeconds = bestSeconds(rounds * 5, [&] {
        for (int i = 0; i < copies; ++i) console::blitToWindow(slide, 0, 0, slide.width, slide.height);
    }) / copies;

    const char* effects[] = {"ESQUERDA",         "DIREITA",    "CIMA",      "BAIXO",   "ESQUERDA DIREITA",
                             "CIMA BAIXO",       "QUADRADOS",  "CRESCER",   "DIAGONAL", "PREENCHER"};
    std::vector<Measure> measures;
    bool shown = true;
    for (const char* effect : effects) {
        Measure m;
        for (int r = 0; r < rounds; ++r) {
            // Black first, so every effect reveals the whole picture.
            std::fill(window->renderer()->pixels().begin(), window->renderer()->pixels().end(), 0u);
            window->begin();
            player::transitionEffect(effect, slide);
            std::vector<double> steps = window->end();
            m.steps = static_cast<int>(steps.size());
            std::sort(steps.begin(), steps.end());
            m.median = std::min(m.median, steps[steps.size() / 2]);
            m.worst = std::min(m.worst, steps.back());
        }
        // The effect must have left the picture fully shown, or the bench timed less work (the
        // random squares leave the ragged edge that no whole square covers).
        const auto& frame = window->renderer()->pixels();
        const bool squares = std::string_view(effect) == "PREENCHER";
        const int right = squares ? slide.width / 8 * 8 : slide.width, bottom = squares ? slide.height / 8 * 8 : slide.height;
        for (int y = 0; y < bottom && shown; y += 7)
            for (int x = 0; x < right; x += 5)
                if (frame[static_cast<size_t>(y) * 1280 + x] != (slide.at(x, y) & 0xFFFFFF)) {
                    std::fprintf(stderr, "bench_effect_step: %s left pixel %d,%d unshown\n", effect, x, y);
                    shown = false;
                    break;
                }
        measures.push_back(m);
    }
    console::resetConsole();
    base::clock().reset();

    std::printf("1280x758 slide on a 1280x800 window; rounds: %d (best, microseconds)\n", rounds);
    std::printf("memcpy of the slide picture (%.1f MB)     %8.1f\n", bytes / 1e6, memcpySeconds * 1e6);
    std::printf("whole copy through blitToWindow            %8.1f   (%.2fx memcpy)\n", blitSeconds * 1e6,
                blitSeconds / memcpySeconds);
    std::printf("%-18s %6s %10s %10s %10s %10s\n", "effect", "steps", "median", "slowest", "med/memcpy", "max/memcpy");
    double slowest = 0;
    for (size_t i = 0; i < measures.size(); ++i) {
        const Measure& m = measures[i];
        slowest = std::max(slowest, m.worst);
        std::printf("%-18s %6d %10.1f %10.1f %10.2f %10.2f\n", effects[i], m.steps, m.median * 1e6, m.worst * 1e6,
                    m.median / memcpySeconds, m.worst / memcpySeconds);
    }
    std::printf("slowest step of any effect                 %8.1f   (goal < 1000)\n", slowest * 1e6);
    return shown ? 0 : 1;
}
