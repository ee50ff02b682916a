// Draws the program's logo: "LUDOMAR" in large bold letters, yellow on dark blue with a
// white border, high contrast for low-vision users. Written as the BMP the console shows at
// start-up, beside the games.
//
//   make_logo OUTPUT.bmp

#include <cstdio>
#include <string>
#include <vector>

#include "platform/picture.h"
#include "platform/renderer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: make_logo SAIDA.bmp\n");
        return 2;
    }
    constexpr int kCellWidth = 22, kCellHeight = 44, kBorder = 4, kMargin = 8;
    auto renderer = platform::Renderer::create({"DejaVu Sans Mono", kCellWidth, kCellHeight, 700});
    if (!renderer) {
        std::fprintf(stderr, "make_logo: sem fonte\n");
        return 1;
    }
    const std::string word = "LUDOMAR";
    std::vector<uint8_t> chars(platform::kScreenColumns * platform::kScreenRows, ' ');
    std::vector<uint8_t> attrs(chars.size(), 0x1E);  // yellow (14) on blue (1)
    for (size_t i = 0; i < word.size(); ++i) chars[i] = static_cast<uint8_t>(word[i]);
    platform::ScreenView view;
    view.chars = chars.data();
    view.attrs = attrs.data();
    (*renderer)->render(view, 1, true);

    const int textWidth = static_cast<int>(word.size()) * kCellWidth;
    platform::Picture logo;
    logo.width = textWidth + 2 * (kBorder + kMargin);
    logo.height = kCellHeight + 2 * (kBorder + kMargin);
    logo.pixels.assign(static_cast<size_t>(logo.width) * logo.height, 0xFFFFFFFF);
    const auto& fb = (*renderer)->pixels();
    for (int y = kBorder; y < logo.height - kBorder; ++y)
        for (int x = kBorder; x < logo.width - kBorder; ++x) {
            const int tx = x - kBorder - kMargin, ty = y - kBorder - kMargin;
            uint32_t p = 0x0000FF;  // the blue around the letters
            if (tx >= 0 && tx < textWidth && ty >= 0 && ty < kCellHeight)
                p = fb[static_cast<size_t>(ty) * (*renderer)->width() + tx];
            logo.pixels[static_cast<size_t>(y) * logo.width + x] = 0xFF000000 | p;
        }
    std::vector<uint8_t> bmp = platform::writeBmp(logo);
    FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(bmp.data(), 1, bmp.size(), out) != bmp.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "make_logo: não foi possível gravar %s\n", argv[1]);
        return 1;
    }
    return 0;
}
