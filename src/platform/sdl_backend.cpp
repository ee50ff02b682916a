/*
 * Opens an SDL window that shows the software renderer's framebuffer, and turns SDL events into
 * the console's input events. open picks a video driver, sizes the cells from the usable display
 * area, builds the renderer, then the window, a software SDL renderer scaled to the framebuffer's
 * logical size and a streaming texture, returning a message on any failure. present renders the
 * dirty rows, records the cursor's centre, uploads the pixels into the texture and calls
 * redisplay. redisplay draws the texture whole or, with the magnifier on, only the part around the
 * cursor. Window events that uncover or resize the window redisplay the last texture without
 * rendering again.
 */
#include "platform/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/clock.h"
#include "base/text.h"

namespace platform {

namespace {

// Left and right keys both count; Num Lock, AltGr and other modifiers are dropped.
uint8_t modifiersOf(Uint16 mod) {
    uint8_t m = 0;
    if (mod & KMOD_SHIFT) m |= mods::kShift;
    if (mod & KMOD_CTRL) m |= mods::kCtrl;
    if (mod & KMOD_ALT) m |= mods::kAlt;
    return m;
}

// The console's name of an SDL key; letters and digits carry their symbol.
Key keyOf(SDL_Keycode k, Uint16 mod, char& symbol) {
    // Cleared first, so every key but Letter, Digit and Space carries symbol 0.
    symbol = 0;
    // SDL's letter keycodes are lowercase and contiguous; the symbol is always the uppercase
    // letter, whatever Shift says: SDLK_c gives 'C' and Key::Letter.
    if (k >= SDLK_a && k <= SDLK_z) {
        symbol = static_cast<char>('A' + (k - SDLK_a));
        return Key::Letter;
    }
    if (k >= SDLK_0 && k <= SDLK_9) {
        symbol = static_cast<char>('0' + (k - SDLK_0));
        return Key::Digit;
    }
    // F1..F12 are contiguous in SDL and taken as contiguous in Key: SDLK_F5 becomes Key::F1 + 4.
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
    // The keypad moves the cursor when Num Lock is off, as on any desktop.
    const bool numLock = mod & KMOD_NUM;
    switch (k) {
        case SDLK_SPACE: symbol = ' '; return Key::Space;
        case SDLK_RETURN: case SDLK_KP_ENTER: return Key::Enter;
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_TAB: return Key::Tab;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_INSERT: return Key::Insert;
        case SDLK_DELETE: return Key::Delete;
        case SDLK_HOME: return Key::Home;
        case SDLK_END: return Key::End;
        case SDLK_PAGEUP: return Key::PageUp;
        case SDLK_PAGEDOWN: return Key::PageDown;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_PAUSE: return Key::Break;
        // With Num Lock on, keypad keys are Key::Other. Keypad 5 is Key::Other either way, through
        // the default case.
        case SDLK_KP_0: return numLock ? Key::Other : Key::Insert;
        case SDLK_KP_PERIOD: return numLock ? Key::Other : Key::Delete;
        case SDLK_KP_1: return numLock ? Key::Other : Key::End;
        case SDLK_KP_2: return numLock ? Key::Other : Key::Down;
        case SDLK_KP_3: return numLock ? Key::Other : Key::PageDown;
        case SDLK_KP_4: return numLock ? Key::Other : Key::Left;
        case SDLK_KP_6: return numLock ? Key::Other : Key::Right;
        case SDLK_KP_7: return numLock ? Key::Other : Key::Home;
        case SDLK_KP_8: return numLock ? Key::Other : Key::Up;
        case SDLK_KP_9: return numLock ? Key::Other : Key::PageUp;
        default: return Key::Other;
    }
}

// Characters that SDL gives only as key-down events (its text input leaves control
// characters out): Enter, Tab, Backspace, Esc and Ctrl with a letter or one of @[\]^_.
int controlCharacterOf(SDL_Keycode k, uint8_t m) {
    // These four give their ASCII code whatever modifiers are held.
    switch (k) {
        case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
        case SDLK_TAB: return 9;
        case SDLK_BACKSPACE: return 8;
        case SDLK_ESCAPE: return 27;
        default: break;
    }
    // -1 means no character. Ctrl with Alt gives none, as Alt combinations type nothing in text
    // input either.
    if (!(m & mods::kCtrl) || (m & mods::kAlt)) return -1;
    // Ctrl+A gives 1 and Ctrl+Z gives 26.
    if (k >= SDLK_a && k <= SDLK_z) return 1 + (k - SDLK_a);
    switch (k) {
        // poll sends only codes above 0, so this 0 is swallowed while still counting as handled.
        case SDLK_2: case SDLK_AT: return 0;  // Ctrl+@ types nothing useful
        case SDLK_LEFTBRACKET: return 27;
        case SDLK_BACKSLASH: return 28;
        case SDLK_RIGHTBRACKET: return 29;
        case SDLK_6: case SDLK_CARET: return 30;
        case SDLK_MINUS: case SDLK_UNDERSCORE: return 31;
        default: return -1;
    }
}

}  // namespace

// A given size above zero is kept. Otherwise the default 13×28 cell is scaled by the work area
// against a 1024×734 reference: a 1920×1050 area gives lround(24.375) = 24 by lround(40.05) = 40.
CellMetrics cellSizeFor(int givenWidth, int givenHeight, int workAreaWidth, int workAreaHeight) {
    CellMetrics m;
    m.width = givenWidth > 0 ? givenWidth : static_cast<int>(std::lround(workAreaWidth / 1024.0 * 13));
    m.height = givenHeight > 0 ? givenHeight : static_cast<int>(std::lround(workAreaHeight / 734.0 * 28));
    // A cell must hold something; a tiny or odd work area still gives a readable console.
    m.width = std::clamp(m.width, 4, 200);
    m.height = std::clamp(m.height, 8, 400);
    return m;
}

// The SDL objects the backend owns, freed in the destructor.
struct SdlBackend::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // True at first, so the first present paints every row; present reads and clears it.
    bool repaintAll = true;
    // The screen magnifier: a quarter of the framebuffer around the cursor, shown twice the
    // size. The cursor's centre in framebuffer pixels keeps it following the cursor.
    bool magnifier = false;
    int cursorX = 0;
    int cursorY = 0;
};

SdlBackend::SdlBackend() : m_impl(std::make_unique<Impl>()) {}

// Texture and renderer go before the window they were made for.
SdlBackend::~SdlBackend() {
    if (m_impl->texture) SDL_DestroyTexture(m_impl->texture);
    if (m_impl->renderer) SDL_DestroyRenderer(m_impl->renderer);
    if (m_impl->window) SDL_DestroyWindow(m_impl->window);
    // Only the video part: the sound output may still be playing through SDL's audio.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

base::Expected<std::unique_ptr<SdlBackend>, std::string> SdlBackend::open(const WindowRequest& request) {
    // The message joins a cp1252 prefix, the failed step and SDL's own error converted from UTF-8.
    auto fail = [](std::string_view what) {
        return base::unexpected(base::cp1252("Não foi possível abrir a janela: ") +
                                std::string(what) + " (" + base::fromUtf8(SDL_GetError()) + ")");
    };
    // Matches the SDL_RENDERER_SOFTWARE flag asked for when the renderer is made below.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // Left to choose, SDL now and then misses a reachable X display and settles for a driver
    // that shows nothing; name the desktop's own (SDL_VIDEODRIVER still wins).
    if (!SDL_getenv("SDL_VIDEODRIVER")) {
        const char* x11 = SDL_getenv("DISPLAY");
        const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
        if (x11 && *x11) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        else if (wayland && *wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    }
    // Ctrl+C and the window's close button are the console's business, not a signal.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The hints above are set before this call, because SDL reads them when video starts.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("sem tela");
    // When the desktop cannot be reached SDL settles for a driver that shows nothing; a window
    // nobody can see is worse than no window, so that counts as failing (unless asked for).
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    // offscreen or dummy is accepted only when SDL_VIDEODRIVER names exactly that driver.
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(wanted && std::strcmp(wanted, driver) == 0)) {
        // Video is shut down again, and SDL_SetError leaves the text that fail appends.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_SetError("a tela %s não respondeu", SDL_getenv("DISPLAY") ? SDL_getenv("DISPLAY") : "");
        return fail("sem tela");
    }
    // From here on an early return destroys backend, whose destructor frees the SDL objects made
    // so far and quits video.
    std::unique_ptr<SdlBackend> backend(new SdlBackend());

    SDL_Rect work{0, 0, 1024, 734};
    // Without usable bounds the 1024×734 reference is used, so cellSizeFor then gives exactly
    // 13×28 when no size was asked for.
    if (SDL_GetDisplayUsableBounds(0, &work) != 0) work = {0, 0, 1024, 734};
    CellMetrics cell = cellSizeFor(request.cellWidth, request.cellHeight, work.w, work.h);
    FontRequest font{request.face, cell.width, cell.height, request.weight};
    auto renderer = Renderer::create(font);
    // A renderer failure returns the renderer's own message, without the window prefix.
    if (!renderer) return base::unexpected(renderer.error());
    backend->m_renderer = std::move(*renderer);
    const int fbWidth = backend->m_renderer->width(), fbHeight = backend->m_renderer->height();

    Uint32 flags = SDL_WINDOW_RESIZABLE | (request.maximized ? SDL_WINDOW_MAXIMIZED : 0);
    Impl& s = *backend->m_impl;
    // The window starts at the framebuffer's size, cut to the work area.
    s.window = SDL_CreateWindow(base::toUtf8(request.title).c_str(), SDL_WINDOWPOS_UNDEFINED,
                                SDL_WINDOWPOS_UNDEFINED, std::min(fbWidth, work.w),
                                std::min(fbHeight, work.h), flags);
    if (!s.window) return fail("janela");
    // Never smaller than 16 characters by 4 lines; a normal window never larger than the grid.
    SDL_SetWindowMinimumSize(s.window, 16 * cell.width, 4 * cell.height);
    // A maximized window gets no maximum, so it can fill the screen.
    if (!request.maximized) SDL_SetWindowMaximumSize(s.window, fbWidth, fbHeight);
    s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    if (!s.renderer) return fail("desenho");
    // Whatever the window's size, the 80×25 grid stays whole and in proportion.
    SDL_RenderSetLogicalSize(s.renderer, fbWidth, fbHeight);
    s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  fbWidth, fbHeight);
    if (!s.texture) return fail("textura");
    // Without this, SDL_TEXTINPUT events do not arrive, and poll would get no printable
    // characters.
    SDL_StartTextInput();
    return backend;
}

// Appends to out and never clears it; drains every queued event.
void SdlBackend::poll(const PollContext&, std::vector<InputEvent>& out) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: out.push_back(InputEvent::of(InputEvent::Type::Close)); break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                char symbol;
                const uint8_t m = modifiersOf(e.key.keysym.mod);
                Key key = keyOf(e.key.keysym.sym, e.key.keysym.mod, symbol);
                // Key-up events carry no character.
                if (e.type == SDL_KEYUP) {
                    out.push_back(InputEvent::keyUp(key, m, symbol));
                    break;
                }
                out.push_back(InputEvent::keyDown(key, m, symbol));
                // The control character follows its key-down, so consumers see the key first.
                int ch = controlCharacterOf(e.key.keysym.sym, m);
                if (ch > 0) out.push_back(InputEvent::character(static_cast<uint8_t>(ch), m));
                break;
            }
            case SDL_TEXTINPUT: {
                // Alt combinations type nothing (AltGr, which types the third symbol of a
                // key, is not Alt here).
                const Uint16 mod = SDL_GetModState();
                // KMOD_MODE is AltGr: Alt alone blocks the text, AltGr with it does not.
                if ((mod & KMOD_ALT) && !(mod & KMOD_MODE)) break;
                // Only Shift can remain on a typed character.
                const uint8_t m = modifiersOf(mod) & ~(mods::kCtrl | mods::kAlt);
                // Each byte of the converted text becomes its own character event.
                for (char c : base::fromUtf8(e.text.text))
                    out.push_back(InputEvent::character(static_cast<uint8_t>(c), m));
                break;
            }
            case SDL_MOUSEBUTTONDOWN: {
                InputEvent ev = InputEvent::of(InputEvent::Type::MouseButton);
                if (e.button.button == SDL_BUTTON_LEFT) ev.button = MouseButton::Left;
                else if (e.button.button == SDL_BUTTON_RIGHT) ev.button = MouseButton::Right;
                else if (e.button.button == SDL_BUTTON_MIDDLE) ev.button = MouseButton::Middle;
                else break;
                out.push_back(ev);
                break;
            }
            case SDL_MOUSEWHEEL: {
                // A flipped wheel is turned back, and any amount becomes a single step up or down.
                int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                if (y == 0) break;
                InputEvent ev = InputEvent::of(InputEvent::Type::Wheel);
                ev.wheel = y > 0 ? 1 : -1;
                out.push_back(ev);
                break;
            }
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED: {
                        InputEvent ev = InputEvent::of(InputEvent::Type::FocusGained);
                        // Whether any mouse button is down as focus returns.
                        ev.buttonHeld = SDL_GetMouseState(nullptr, nullptr) != 0;
                        out.push_back(ev);
                        break;
                    }
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        out.push_back(InputEvent::of(InputEvent::Type::FocusLost));
                        break;
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                        // The framebuffer still holds the screen: show it again.
                        redisplay();
                        break;
                    default: break;
                }
                break;
            default: break;
        }
    }
}

void SdlBackend::waitForEvents(const PollContext&, int timeoutMs) {
    // With a virtual clock the time passes on that clock and SDL is not waited on; queued events
    // wait for the next poll.
    if (base::clock().isVirtual()) {
        base::clock().sleepMs(timeoutMs);
        return;
    }
    SDL_WaitEventTimeout(nullptr, timeoutMs);
}

void SdlBackend::present(const ScreenView& view, uint32_t dirtyRows) {
    Impl& s = *m_impl;
    // Read and cleared, so only the present right after it paints everything.
    const bool everything = s.repaintAll;
    s.repaintAll = false;
    m_renderer->render(view, dirtyRows, everything);
    const CellMetrics cell = m_renderer->metrics();
    // The cursor's centre in framebuffer pixels: column 10 with 13-pixel cells gives 130 + 6 =
    // 136.
    s.cursorX = std::clamp(view.cursorColumn, 0, kScreenColumns - 1) * cell.width + cell.width / 2;
    s.cursorY = std::clamp(view.cursorRow, 0, kScreenRows - 1) * cell.height + cell.height / 2;
    // The whole framebuffer is uploaded each time, whichever rows were painted.
    SDL_UpdateTexture(s.texture, nullptr, m_renderer->pixels().data(),
                      m_renderer->width() * static_cast<int>(sizeof(uint32_t)));
    redisplay();
}

// Shows the framebuffer's current pixels without calling render, so pixels written through
// pixels() reach the window.
void SdlBackend::showFramebuffer() {
    SDL_UpdateTexture(m_impl->texture, nullptr, m_renderer->pixels().data(),
                      m_renderer->width() * static_cast<int>(sizeof(uint32_t)));
    redisplay();
}

void SdlBackend::redisplay() {
    Impl& s = *m_impl;
    // The black clear fills the bars left by the logical size.
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
    if (s.magnifier) {
        SDL_Rect source;
        // Half the width and half the height: a quarter of the framebuffer, stretched over the
        // whole logical area.
        source.w = std::max(m_renderer->width() / 2, 1);
        source.h = std::max(m_renderer->height() / 2, 1);
        // Kept inside the framebuffer: with 1040 pixels, source.w is 520 and cursorX 136 gives 136
        // - 260, clamped to 0; near the right edge x stops at 520.
        source.x = std::clamp(s.cursorX - source.w / 2, 0, m_renderer->width() - source.w);
        source.y = std::clamp(s.cursorY - source.h / 2, 0, m_renderer->height() - source.h);
        SDL_RenderCopy(s.renderer, s.texture, &source, nullptr);
    } else {
        SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
    }
    SDL_RenderPresent(s.renderer);
}

void SdlBackend::toggleMagnifier() {
    m_impl->magnifier = !m_impl->magnifier;
    redisplay();
}

void SdlBackend::setTitle(std::string_view cp1252Title) {
    SDL_SetWindowTitle(m_impl->window, base::toUtf8(cp1252Title).c_str());
}

bool SdlBackend::setClipboardText(std::string_view cp1252) {
    // True only when SDL reports success.
    return SDL_SetClipboardText(base::toUtf8(cp1252).c_str()) == 0;
}

std::optional<std::string> SdlBackend::clipboardText() {
    // No clipboard text gives an empty string; nullopt means SDL could not fetch text it said was
    // there.
    if (!SDL_HasClipboardText()) return std::string();
    char* text = SDL_GetClipboardText();
    if (!text) return std::nullopt;
    std::string out = base::fromUtf8(text);
    // The text was allocated by SDL, so SDL frees it.
    SDL_free(text);
    return out;
}

}  // namespace platform
