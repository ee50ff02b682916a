// Moving on: the time from Enter on a place's last slide to the next place's first slide
// shown in the window, playing a game of two-slide places through the real play loop, with
// the real clock (no media; the next slide has no transition effect). Measured twice: slides
// of text alone, and slides with a background picture and a figure. The goal is 20 ms.
//
//   bench_place_advance [--places=30] [--smoke]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "console/config.h"
#include "console/console.h"
#include "console/speech.h"
#include "model/game.h"
#include "model/game_session.h"
#include "platform/headless_backend.h"
#include "platform/key_script.h"
#include "platform/picture.h"
#include "platform/renderer.h"
#include "player/play.h"
#include "player/play_state.h"
#include "script/ovscript.h"

namespace {

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct ConsoleClosed {};

// The headless window typing Enter whenever the program waits for a key. Every second key
// is read on a place's last slide; from then on, the first time the window shows the other
// place colour (blue or green) the next place's first slide is on screen.
class WatchingBackend final : public platform::DisplayBackend {
public:
    WatchingBackend(std::unique_ptr<platform::HeadlessBackend> inner, std::vector<double>* latencies)
        : m_inner(std::move(inner)), m_latencies(latencies) {}

    void poll(const platform::PollContext& context, std::vector<platform::InputEvent>& out) override {
        m_inner->poll(context, out);
    }
    void waitForEvents(const platform::PollContext& context, int timeoutMs) override {
        m_inner->waitForEvents(context, timeoutMs);
    }
    void keyRead() override {
        m_inner->keyRead();
        if (++m_keys % 2 == 0) {
            m_enterMs = nowMs();
            m_colourBefore = corner();
        }
    }
    void present(const platform::ScreenView& view, uint32_t dirtyRows) override {
        m_inner->present(view, dirtyRows);
        seen();
    }
    void showFramebuffer() override { seen(); }
    platform::Renderer* renderer() override { return m_inner->renderer(); }
    std::string_view name() const override { return "headless"; }

private:
    uint32_t corner() { return m_inner->renderer()->pixels()[5 * m_inner->renderer()->width() + 5]; }
    void seen() {
        if (m_enterMs < 0) return;
        // The other place colour; the end of the game, which clears the window, is no place.
        const uint32_t now = corner();
        if (now == m_colourBefore || (now != platform::paletteColor(nullptr, 1) && now != platform::paletteColor(nullptr, 2)))
            return;
        m_latencies->push_back(nowMs() - m_enterMs);
        m_enterMs = -1;
    }

    std::unique_ptr<platform::HeadlessBackend> m_inner;
    std::vector<double>* m_latencies;
    int m_keys = 0;
    double m_enterMs = -1;
    uint32_t m_colourBefore = 0;
};

// Plays `places` places of two slides each, blue and green in turn, and gives the latency of
// each move from one place to the next.
std::vector<double> playThrough(int places, bool pictures) {
    model::GameSession session;
    model::TJogo& game = session.jogo;
    model::resetModel(game);
    model::resetGeneralData(game);
    game.narrando = false;
    for (int n = 1; n <= places; ++n) {
        auto place = model::newPlace();
        place->nome = "Lugar " + std::to_string(n);
        place->corFundo = n % 2 ? "azul" : "verde";
        place->nSlides = 2;
        for (int s = 1; s <= 2; ++s) {
            auto slide = model::newSlide();
            slide->linhas = {base::cp1252("Você chegou ao lugar " + std::to_string(n) + "."),
                             base::cp1252("Este é o slide " + std::to_string(s) + " de 2."),
                             "", base::cp1252("Aperte Enter para continuar.")};
            if (pictures) slide->figura = "figura.png";
            slide->posicaoFigura = "baixo direita";
            place->slides[size_t(s)] = std::move(slide);
        }
        // A background picture of a small border, so the corner keeps the place's colour.
        if (pictures) place->imagemA = "moldura.png";
        game.lugares[size_t(n)] = std::move(place);
    }
    game.nLugares = places;

    std::string keys;
    for (int i = 0; i < 2 * places; ++i) keys += "{Enter}";
    std::vector<double> latencies;
    console::ConsoleSetup setup;
    setup.makeBackend = [&](const console::VideoSettings&) -> std::unique_ptr<platform::DisplayBackend> {
        platform::FontRequest request;
        request.cellWidth = 16;
        request.cellHeight = 32;
        auto renderer = platform::Renderer::create(request);
        auto script = platform::parseKeyScript(keys);
        if (!renderer || !script) return nullptr;
        auto headless = std::make_unique<platform::HeadlessBackend>(std::move(*script));
        headless->setRenderer(std::move(*renderer));
        return std::make_unique<WatchingBackend>(std::move(headless), &latencies);
    };
    setup.onShutdown = [] { throw ConsoleClosed{}; };
    console::configureConsole(std::move(setup));
    console::speechStartup();
    console::speechInit(0, "");
    script::scriptReset();
    try {
        player::Play(session).loop(1, false);
    } catch (const ConsoleClosed&) {
        // The key script ran out at the end of the game.
    }
    console::resetSpeech();
    console::resetConsole();
    console::configureConsole({});
    return latencies;
}

struct Summary {
    double median = 0, ninetieth = 0, worst = 0;
};

// The first move, which opens the faces and warms the caches, left out.
Summary summarise(std::vector<double> v) {
    if (v.size() > 1) v.erase(v.begin());
    std::sort(v.begin(), v.end());
    return v.empty() ? Summary{} : Summary{v[v.size() / 2], v[v.size() * 9 / 10], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    int places = 30;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a.starts_with("--places=")) places = std::max(3, std::atoi(argv[i] + 9));
        else if (a == "--smoke") places = 3;
        else {
            std::fprintf(stderr, "uso: bench_place_advance [--places=30] [--smoke]\n");
            return 2;
        }
    }

    char dir[] = "/tmp/ludomar-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string folder = dir;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    console::setConfigLocations({folder + "/Ouvira.ini", folder + "/sistema.ini", folder});
    base::clock().reset();

    // A figure, and a frame: transparent but for a band across the middle.
    platform::Picture figure = platform::makePicture(320, 240, 0xFFE08020);
    platform::Picture frame = platform::makePicture(1280, 758, 0x00000000);
    for (int y = 370; y < 390; ++y)
        for (int x = 0; x < 1280; ++x) frame.pixels[size_t(y) * 1280 + x] = 0xC0FFFFFF;
    if (!platform::writePng(figure, folder + "/figura.png") || !platform::writePng(frame, folder + "/moldura.png")) {
        std::fprintf(stderr, "bench_place_advance: cannot write the pictures in %s\n", dir);
        return 1;
    }

    const std::vector<double> text = playThrough(places, false);
    const std::vector<double> withPictures = playThrough(places, true);
    std::filesystem::current_path(before);
    std::filesystem::remove_all(folder);

    const int moves = places - 1;
    if (static_cast<int>(text.size()) != moves || static_cast<int>(withPictures.size()) != moves) {
        std::fprintf(stderr, "bench_place_advance: %zu and %zu of %d moves were seen\n", text.size(),
                     withPictures.size(), moves);
        return 1;
    }
    const Summary a = summarise(text), b = summarise(withPictures);
    std::printf("1280x800 window, %d places of two slides, real clock (milliseconds)\n", places);
    std::printf("%-42s %8s %8s %8s\n", "Enter on the last slide to the next place", "median", "90%", "slowest");
    std::printf("%-42s %8.3f %8.3f %8.3f\n", "  slides of text", a.median, a.ninetieth, a.worst);
    std::printf("%-42s %8.3f %8.3f %8.3f\n", "  with a PNG layer and a PNG figure", b.median, b.ninetieth, b.worst);
    // The slowest move of a run on a shared machine is mostly the scheduler's: the program
    // itself never waits between the key and the slide.
    std::printf("goal: under 20 ms\n");
    return 0;
}
