// A film on a slide, played by the player's slide media into the headless window's real
// framebuffer: its frames must fill the window while the text cells stay unpainted, and the
// slide must come back when it ends. Under the virtual clock mpv decodes as fast as it can, so
// nothing waits on the wall clock; a real deadline only turns a film that never ends into a
// failure instead of a hang.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/media.h"
#include "model/game.h"
#include "platform/headless_backend.h"
#include "platform/renderer.h"
#include "player/media.h"
#include "player/slide_picture.h"
#include "window_fixture.h"
#include "../console/media_files.h"

namespace {

using namespace media_files;

// Orange, give or take the colour conversion: in no palette entry and in no slide here.
bool isFilm(uint32_t pixel) {
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r > 200 && g > 90 && g < 170 && b < 60;
}
bool isBlack(uint32_t pixel) { return ((pixel >> 16) & 0xFF) < 24 && ((pixel >> 8) & 0xFF) < 24 && (pixel & 0xFF) < 24; }

constexpr uint32_t kBlue = 0x0000FF;

struct ConsoleClosed {};

// What the window showed at each video frame: the centre (inside the film, fitted 700 × 700
// in the middle of the 1040 × 700 window), a point left of the film (its black band, over the
// slide) and a point of the answer row, with the text painting's state at that moment.
struct Frame {
    uint32_t centre = 0, band = 0, answerRow = 0;
    bool textSuspended = false;
};

class FilmWindow final : public platform::DisplayBackend {
public:
    FilmWindow(std::unique_ptr<platform::HeadlessBackend> inner, std::vector<Frame>* frames,
               std::vector<Frame>* repaints)
        : m_inner(std::move(inner)), m_frames(frames), m_repaints(repaints),
          m_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(30)) {}

    void poll(const platform::PollContext& context, std::vector<platform::InputEvent>& out) override {
        if (std::chrono::steady_clock::now() > m_deadline) {
            ADD_FAILURE() << "the film did not end";
            throw ConsoleClosed{};
        }
        m_inner->poll(context, out);
    }
    void waitForEvents(const platform::PollContext& context, int timeoutMs) override {
        m_inner->waitForEvents(context, timeoutMs);
    }
    void present(const platform::ScreenView& view, uint32_t dirtyRows) override {
        m_inner->present(view, dirtyRows);
        if (m_inner->renderer()->textSuspended()) m_repaints->push_back(sample());
    }
    void showFramebuffer() override { m_frames->push_back(sample()); }
    platform::Renderer* renderer() override { return m_inner->renderer(); }
    std::string_view name() const override { return "headless"; }

    uint32_t pixel(int x, int y) const { return m_inner->renderer()->pixels()[size_t(y) * 1040 + x]; }

private:
    Frame sample() const {
        return {pixel(520, 350), pixel(60, 350), pixel(60, 690), m_inner->renderer()->textSuspended()};
    }

    std::unique_ptr<platform::HeadlessBackend> m_inner;
    std::vector<Frame>* m_frames;
    std::vector<Frame>* m_repaints;
    std::chrono::steady_clock::time_point m_deadline;
};

class FilmOnASlide : public window_test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        shutDown();
        auto renderer = platform::Renderer::create({});
        ASSERT_TRUE(renderer.has_value());
        auto headless = std::make_unique<platform::HeadlessBackend>();
        headless->setRenderer(std::move(*renderer));
        auto backend = std::make_shared<std::unique_ptr<platform::DisplayBackend>>(
            std::make_unique<FilmWindow>(std::move(headless), &m_frames, &m_repaints));
        m_window = static_cast<FilmWindow*>(backend->get());
        console::ConsoleSetup setup;
        setup.audio = m_audio.get();
        setup.makeBackend = [backend](const console::VideoSettings&) { return std::move(*backend); };
        setup.onShutdown = [] { throw ConsoleClosed{}; };
        console::configureConsole(std::move(setup));
        ASSERT_EQ(console::windowPixelWidth(), 1040);
        ASSERT_EQ(console::windowPixelHeight(), 700);

        // A blue slide with a line of text, and text in the answer row under it.
        model::resetModel(m_game);
        auto place = model::newPlace();
        place->corFundo = "azul";
        place->nSlides = 1;
        place->slides[1] = model::newSlide();
        place->slides[1]->linhas = {"Veja o filme"};
        m_game.lugares[1] = std::move(place);
        m_game.nLugares = 1;
        writeFilm("filme.avi", 10, 0xFF8000);
        writeFilm("longo.avi", 250, 0xFF8000);  // ten seconds: still playing after its first frame
        console::setBackColor(1);
        console::moveCursor(1, 25);
        console::write("Resposta: ");
        player::drawSlide(m_game, 1, 1, "");
        ASSERT_EQ(m_window->pixel(60, 350), kBlue);
        m_frames.clear();
    }
    void TearDown() override {
        player::stopSlideMedia();
        console::resetMedia();
        WindowTest::TearDown();
    }
    uint32_t pixel(int x, int y) const { return m_window->pixel(x, y); }

    model::TJogo m_game;

    std::vector<Frame> m_frames, m_repaints;
    FilmWindow* m_window = nullptr;
};

// A slide that waits for its medium: the film fills the window until it ends, then the
// slide and the answer row are painted again.
TEST_F(FilmOnASlide, FramesFillTheWindowWhileTheTextWaitsThenTheSlideReturns) {
    player::playSlideMedia("filme.avi");
    ASSERT_TRUE(player::slideMediaPlaying()) << player::lastMediaResult();
    player::waitForSlideMedia(true);

    ASSERT_FALSE(m_frames.empty());
    for (size_t i = 0; i < m_frames.size(); ++i) {
        const Frame& f = m_frames[i];
        EXPECT_TRUE(isFilm(f.centre)) << std::hex << f.centre << " at frame " << std::dec << i;
        // Fitted into the window: black bands beside it, over the slide and the answer row.
        EXPECT_TRUE(isBlack(f.band)) << std::hex << f.band << " at frame " << std::dec << i;
        EXPECT_TRUE(isBlack(f.answerRow)) << std::hex << f.answerRow << " at frame " << std::dec << i;
        EXPECT_TRUE(f.textSuspended) << i;
    }
    EXPECT_FALSE(player::slideMediaPlaying());
    EXPECT_FALSE(console::displayBackend().renderer()->textSuspended());
    EXPECT_EQ(pixel(60, 350), kBlue);
    EXPECT_EQ(pixel(520, 350), kBlue);
    EXPECT_EQ(pixel(5, 690), kBlue);  // the answer row's cells, blue behind "Resposta"
}

// A film that goes on under the slide while the program writes (the answer typed, the caret
// of a key wait): each repaint of the window while it plays must leave the film on top, not
// paint the slide picture or the cells over it until the next frame comes.
TEST_F(FilmOnASlide, RepaintsWhileTheFilmPlaysLeaveItOnTop) {
    player::playSlideMedia("longo.avi");
    ASSERT_TRUE(player::slideMediaPlaying()) << player::lastMediaResult();
    while (m_frames.empty() && player::slideMediaPlaying()) console::delayMs(10);
    ASSERT_FALSE(m_frames.empty()) << "no frame before the end";
    ASSERT_TRUE(player::slideMediaPlaying());

    m_repaints.clear();
    console::moveCursor(11, 25);
    console::write("abc");
    console::processEvents();
    ASSERT_FALSE(m_repaints.empty());
    for (const Frame& f : m_repaints) {
        EXPECT_TRUE(isFilm(f.centre)) << std::hex << f.centre;
        EXPECT_TRUE(isBlack(f.band)) << std::hex << f.band;
        EXPECT_TRUE(isBlack(f.answerRow)) << std::hex << f.answerRow;
    }
}

}  // namespace
