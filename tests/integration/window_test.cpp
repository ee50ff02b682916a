// The window backend driven for real: the program opens its SDL window on an Xvfb display,
// xdotool sends real X key and mouse events, and xwd takes a picture of the window.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "process.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// An X server of the test's own, on a display number nobody uses. -noreset: by default the
// server starts over whenever its last client leaves, and a client that comes in just then
// (the program, right after the readiness check) is turned away.
class VirtualDisplay {
public:
    VirtualDisplay() {
        for (int n = 100 + getpid() % 300; n < 1000; ++n) {
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
                std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            m_number = n;
            break;
        }
        m_server = std::make_unique<Process>(std::vector<std::string>{
            "Xvfb", display(), "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x1024x24"});
        // The socket appears before the server answers: ask it something until it does.
        m_ready = waitFor([&] { return runCommand({"xdotool", "getdisplaygeometry"}, {env()}).has_value(); }, 20s);
    }
    bool ready() const { return m_ready; }
    std::string display() const { return ":" + std::to_string(m_number); }
    std::string env() const { return "DISPLAY=" + display(); }
    // The id of the first window whose name matches, once it exists (empty after 30 s).
    std::string findWindow(const std::string& name) const {
        std::string window;
        waitFor([&] {
            auto found = runCommand({"xdotool", "search", "--name", name}, {env()});
            if (found && !found->empty()) window = found->substr(0, found->find('\n'));
            return !window.empty();
        }, 30s);
        return window;
    }

private:
    int m_number = 99;
    std::unique_ptr<Process> m_server;
    bool m_ready = false;
};

struct XwdImage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB
};

uint32_t be32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
}

// Reads the ZPixmap, 32 bits a pixel, that xwd writes of a 24-bit TrueColor window.
std::optional<XwdImage> readXwd(const std::string& bytes) {
    if (bytes.size() < 100) return std::nullopt;
    uint32_t headerSize = be32(bytes, 0), format = be32(bytes, 8), width = be32(bytes, 16),
             height = be32(bytes, 20), byteOrder = be32(bytes, 28), bitsPerPixel = be32(bytes, 44),
             bytesPerLine = be32(bytes, 48), colors = be32(bytes, 76);
    if (format != 2 || bitsPerPixel != 32) return std::nullopt;
    size_t at = headerSize + size_t(colors) * 12;
    if (bytes.size() < at + size_t(bytesPerLine) * height) return std::nullopt;
    XwdImage img{int(width), int(height), {}};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            size_t p = at + size_t(y) * bytesPerLine + x * 4;
            uint32_t v = byteOrder == 0 ? (uint8_t(bytes[p]) | uint8_t(bytes[p + 1]) << 8 | uint8_t(bytes[p + 2]) << 16)
                                        : (uint8_t(bytes[p + 3]) | uint8_t(bytes[p + 2]) << 8 | uint8_t(bytes[p + 1]) << 16);
            img.pixels.push_back(v & 0xFFFFFF);
        }
    return img;
}

}  // namespace

TEST(WindowBackend, RealKeysReachTheQueueAndTheWindowShowsTheConfiguredColours) {
    TempDir dir;
    VirtualDisplay x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start";
    const std::string transcript = dir.path + "/transcript";
    std::ofstream(dir.path + "/Ouvira.ini") << "[VIDEO]\nCORFUNDO=1\nCORLETRA=14\n";
    Process program({LUDOMAR_BINARY, "--backend=sdl", "--audio=null", "--speech=transcript", "--transcript=" + transcript,
                     "--config=" + dir.path + "/Ouvira.ini", "--system-config=" + dir.path + "/none.ini"},
                    {x.env(), "XDG_DATA_HOME=" + dir.path + "/data"}, dir.path + "/output");

    const std::string window = x.findWindow("ludomar");
    ASSERT_FALSE(window.empty()) << readFile(dir.path + "/output");
    auto xdo = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return runCommand(args, {x.env()}).has_value();
    };
    // A Brazilian keyboard has ç on a key of its own. Without it xdotool would lend a spare
    // key the letter for a moment, and a busy program may read the key after it is taken back.
    ASSERT_TRUE(runCommand({"setxkbmap", "-display", x.display(), "br"}).has_value());
    ASSERT_TRUE(xdo({"windowfocus", "--sync", window}));
    ASSERT_TRUE(xdo({"mousemove", "--window", window, "200", "200"}));
    ASSERT_TRUE(waitFor([&] { return readFile(transcript).find("Baixar?") != std::string::npos; }, 20s));

    // One key at a time, each read before the next: the menu drops keys typed ahead of it.
    std::string expected = "TITLE Ludomar\n";
    auto press = [&](std::vector<std::string> action, const std::string& name) {
        if (!xdo(std::move(action))) return false;
        expected += "KEY " + name + "\n";
        return waitFor([&] { return keysRead(transcript) == expected; }, 20s);
    };
    ASSERT_TRUE(press({"type", "a"}, "a")) << keysRead(transcript);
    ASSERT_TRUE(press({"type", "ç"}, "\xC3\xA7")) << keysRead(transcript);
    ASSERT_TRUE(press({"key", "ctrl+Left"}, "{Ctrl+Left}")) << keysRead(transcript);  // the menu
    ASSERT_TRUE(press({"key", "shift+Insert"}, "{Shift+Insert}")) << keysRead(transcript);
    ASSERT_TRUE(press({"key", "ctrl+Return"}, "{Ctrl+Enter}")) << keysRead(transcript);
    ASSERT_TRUE(press({"key", "F1"}, "{F1}")) << keysRead(transcript);
    ASSERT_TRUE(press({"key", "F12"}, "{F12}")) << keysRead(transcript);
    ASSERT_TRUE(press({"key", "BackSpace"}, "{Backspace}")) << keysRead(transcript);
    ASSERT_TRUE(press({"click", "2"}, "{F9}")) << keysRead(transcript);
    ASSERT_TRUE(press({"click", "5"}, "{Down}")) << keysRead(transcript);
    ASSERT_TRUE(press({"click", "4"}, "{Up}")) << keysRead(transcript);
    ASSERT_TRUE(press({"click", "1"}, "{Enter}")) << keysRead(transcript);  // Jogar: a beep
    ASSERT_TRUE(press({"key", "ctrl+b"}, "{Ctrl+B}")) << keysRead(transcript);
    // The right button is Esc, which ends the program.
    ASSERT_TRUE(press({"click", "3"}, "{Esc}")) << keysRead(transcript);
    EXPECT_EQ(program.wait(20s), 0);
    EXPECT_EQ(keysRead(transcript), expected + "TITLE Programa terminado\n");
}

TEST(WindowBackend, AScreenshotOfTheWindowShowsTextInTheConfiguredColours) {
    TempDir dir;
    VirtualDisplay x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start";
    std::ofstream(dir.path + "/Ouvira.ini") << "[VIDEO]\nCORFUNDO=1\nCORLETRA=14\n";
    Process program({LUDOMAR_BINARY, "--backend=sdl", "--audio=null", "--speech=transcript",
                     "--config=" + dir.path + "/Ouvira.ini", "--system-config=" + dir.path + "/none.ini"},
                    {x.env(), "XDG_DATA_HOME=" + dir.path + "/data"}, dir.path + "/output");
    const std::string window = x.findWindow("ludomar");
    ASSERT_FALSE(window.empty()) << readFile(dir.path + "/output");

    // The first line holds the version in yellow (14) on blue (1).
    const std::string shot = dir.path + "/window.xwd";
    std::optional<XwdImage> image;
    ASSERT_TRUE(waitFor([&] {
        if (!runCommand({"xwd", "-silent", "-id", window, "-out", shot}, {x.env()})) return false;
        image = readXwd(readFile(shot));
        if (!image) return false;
        int blue = 0, yellow = 0;
        for (int y = 0; y < image->height / 25; ++y)
            for (int xx = 0; xx < image->width / 4; ++xx) {
                uint32_t p = image->pixels[size_t(y) * image->width + xx];
                blue += p == 0x0000FF;
                yellow += p == 0xFFFF00;
            }
        return blue > 100 && yellow > 20;
    }, 20s)) << "no yellow text on blue in the window's first row";
    program.kill();
}
