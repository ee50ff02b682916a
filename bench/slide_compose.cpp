// Slide composition: the picture of a slide of a 1280×800 window (1280×758, the bottom row
// kept for the answer) with a JPEG background stretched over it, a PNG figure with soft edges
// and ten lines of text, composed by the player from the files of a game folder. The floor is
// what no composition can avoid: reading the two files and decoding them with libjpeg and
// libpng alone. Both in the same run; prints the times, the ratio and the goal (1.5×), and the
// program's own decoders beside them, to show where any excess goes.
//
//   bench_slide_compose [--rounds=20] [--smoke]

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "timing.h"
#include "base/text.h"
#include "console/config.h"
#include "console/console.h"
#include "model/game.h"
#include "platform/headless_backend.h"
#include "platform/picture.h"
#include "platform/renderer.h"
#include "player/slide_picture.h"

namespace {

constexpr int kBackgroundWidth = 1280, kBackgroundHeight = 720;  // a common photograph, stretched
constexpr int kFigureWidth = 400, kFigureHeight = 300;

std::vector<uint8_t> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A photograph-like background: smooth gradients with grain, so the JPEG has real work in it.
bool writeBackground(const std::string& path) {
    std::vector<uint8_t> rgb(static_cast<size_t>(kBackgroundWidth) * kBackgroundHeight * 3);
    uint32_t seed = 7;
    for (int y = 0; y < kBackgroundHeight; ++y)
        for (int x = 0; x < kBackgroundWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 28) - 8;
            uint8_t* p = &rgb[(static_cast<size_t>(y) * kBackgroundWidth + x) * 3];
            p[0] = static_cast<uint8_t>(std::clamp(40 + x * 150 / kBackgroundWidth + grain, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(60 + y * 120 / kBackgroundHeight + grain, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(160 - (x + y) * 100 / (kBackgroundWidth + kBackgroundHeight) + grain, 0, 255));
        }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = kBackgroundWidth;
    info.image_height = kBackgroundHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &rgb[static_cast<size_t>(info.next_scanline) * kBackgroundWidth * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
    return true;
}

// A figure as authors draw them: a shape in flat colours with shading, on a transparent
// ground with soft edges.
bool writeFigure(const std::string& path) {
    std::vector<uint8_t> rgba(static_cast<size_t>(kFigureWidth) * kFigureHeight * 4);
    const double cx = kFigureWidth / 2.0, cy = kFigureHeight / 2.0;
    for (int y = 0; y < kFigureHeight; ++y)
        for (int x = 0; x < kFigureWidth; ++x) {
            const double dx = (x - cx) / cx, dy = (y - cy) / cy, r = dx * dx + dy * dy;
            uint8_t* p = &rgba[(static_cast<size_t>(y) * kFigureWidth + x) * 4];
            p[0] = static_cast<uint8_t>(200 + 55 * dx * dx);
            p[1] = static_cast<uint8_t>(120 + (x / 20 % 2) * 60);
            p[2] = static_cast<uint8_t>(30 + 100 * dy * dy);
            p[3] = static_cast<uint8_t>(std::clamp((1.0 - r) * 2000.0, 0.0, 255.0));
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kFigureWidth;
    image.height = kFigureHeight;
    image.format = PNG_FORMAT_RGBA;
    const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// The floor: libjpeg into 32-bit pixels, as any composition needs them.
bool decodeJpeg(const std::vector<uint8_t>& bytes, std::vector<uint32_t>& pixels) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    jpeg_start_decompress(&info);
    pixels.resize(static_cast<size_t>(info.output_width) * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels.data() + static_cast<size_t>(info.output_scanline) * info.output_width);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return !pixels.empty();
}

// And libpng's simplified reader into 32-bit pixels.
bool decodePng(const std::vector<uint8_t>& bytes, std::vector<uint32_t>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    pixels.resize(static_cast<size_t>(image.width) * image.height);
    const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 20;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a.starts_with("--rounds=")) rounds = std::max(1, std::atoi(argv[i] + 9));
        else if (a == "--smoke") rounds = 1;
        else {
            std::fprintf(stderr, "uso: bench_slide_compose [--rounds=20] [--smoke]\n");
            return 2;
        }
    }

    char dir[] = "/tmp/ludomar-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string folder = dir;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    console::setConfigLocations({folder + "/Ouvira.ini", folder + "/sistema.ini", ""});
    if (!writeBackground(folder + "/fundo.jpg") || !writeFigure(folder + "/figura.png")) {
        std::fprintf(stderr, "bench_slide_compose: cannot write the pictures in %s\n", dir);
        return 1;
    }

    // A 1280×800 window: 16×32 cells.
    console::ConsoleSetup setup;
    setup.makeBackend = [](const console::VideoSettings&) -> std::unique_ptr<platform::DisplayBackend> {
        platform::FontRequest request;
        request.cellWidth = 16;
        request.cellHeight = 32;
        auto renderer = platform::Renderer::create(request);
        if (!renderer) return nullptr;
        auto backend = std::make_unique<platform::HeadlessBackend>();
        backend->setRenderer(std::move(*renderer));
        return backend;
    };
    console::configureConsole(std::move(setup));
    if (console::windowPixelWidth() != 1280 || console::windowPixelHeight() != 800) {
        std::fprintf(stderr, "bench_slide_compose: the window is %d x %d, not 1280 x 800\n", console::windowPixelWidth(),
                     console::windowPixelHeight());
        return 1;
    }

    model::TJogo game;
    model::resetModel(game);
    auto place = model::newPlace();
    place->fundo = "fundo.jpg";
    place->nSlides = 1;
    place->slides[1] = model::newSlide();
    place->slides[1]->figura = "figura.png";
    const char* lines[] = {"Era uma vez um gato curioso", "que morava numa casa azul",   "perto do rio da cidade.",
                           "Todo dia ele subia no muro", "para ver os passarinhos",     "cantando nas árvores.",
                           "Um dia, um passarinho disse:", "- Gato, você quer brincar?", "E o gato respondeu:",
                           "- Quero, mas sem me pegar!"};
    for (const char* line : lines) place->slides[1]->linhas.push_back(base::cp1252(line));
    game.lugares[1] = std::move(place);
    game.nLugares = 1;

    const std::vector<uint8_t> jpegBytes = readWhole("fundo.jpg"), pngBytes = readWhole("figura.png");

    // Once for the font and the file cache, and to see that the slide is what it should be.
    const platform::Picture first = player::composeSlide(game, 1, 1);
    if (first.width != 1280 || first.height != 758) {
        std::fprintf(stderr, "bench_slide_compose: the slide is %d x %d, not 1280 x 758\n", first.width, first.height);
        return 1;
    }
    const uint32_t centre = first.at(640 + 320, 379);  // the figure, right of the text
    if (((centre >> 16) & 0xFF) < 180) {
        std::fprintf(stderr, "bench_slide_compose: the figure is missing (%08X)\n", centre);
        return 1;
    }

    // Each decoding into new memory, as the pictures of a slide are: its pages are touched for
    // the first time then, in the floor as in the composition. The two take turns in every
    // round, so that both meet the memory allocator in the same state (whether a large block
    // comes back warm or fresh from the system moves either by a millisecond).
    bool decoded = true;
    double floorSeconds = 1e30, composeSeconds = 1e30, ourJpegSeconds = 1e30, ourPngSeconds = 1e30;
    for (int r = 0; r < rounds; ++r) {
        floorSeconds = std::min(floorSeconds, bestSeconds(1, [&] {
            const std::vector<uint8_t> j = readWhole("fundo.jpg"), p = readWhole("figura.png");
            std::vector<uint32_t> jpegPixels, pngPixels;
            decoded = decodeJpeg(j, jpegPixels) && decodePng(p, pngPixels) && decoded;
        }));
        composeSeconds = std::min(composeSeconds, bestSeconds(1, [&] { (void)player::composeSlide(game, 1, 1); }));
        ourJpegSeconds = std::min(ourJpegSeconds, bestSeconds(1, [&] { (void)platform::readPictureFile("fundo.jpg"); }));
        ourPngSeconds = std::min(ourPngSeconds, bestSeconds(1, [&] { (void)platform::readPictureFile("figura.png"); }));
    }
    if (!decoded) {
        std::fprintf(stderr, "bench_slide_compose: the floor could not decode the pictures\n");
        return 1;
    }
    // The decoders alone, into memory already touched.
    std::vector<uint32_t> decodedJpeg, decodedPng;
    const double jpegSeconds = bestSeconds(rounds, [&] { decodeJpeg(jpegBytes, decodedJpeg); });
    const double pngSeconds = bestSeconds(rounds, [&] { decodePng(pngBytes, decodedPng); });

    console::resetConsole();
    std::filesystem::current_path(before);
    std::filesystem::remove_all(folder);

    const double ratio = composeSeconds / floorSeconds;
    std::printf("slide of a 1280x800 window (1280x758): JPEG %dx%d stretched, PNG %dx%d figure, 10 lines\n",
                kBackgroundWidth, kBackgroundHeight, kFigureWidth, kFigureHeight);
    std::printf("rounds: %d (best, milliseconds)\n", rounds);
    std::printf("  libjpeg decode alone (warm memory)   %8.3f\n", jpegSeconds * 1e3);
    std::printf("  libpng decode alone (warm memory)    %8.3f\n", pngSeconds * 1e3);
    std::printf("floor: read both files and decode them %8.3f\n", floorSeconds * 1e3);
    std::printf("  readPictureFile of the JPEG          %8.3f\n", ourJpegSeconds * 1e3);
    std::printf("  readPictureFile of the PNG           %8.3f\n", ourPngSeconds * 1e3);
    std::printf("composeSlide                           %8.3f\n", composeSeconds * 1e3);
    std::printf("ratio to the floor                     %8.2f   (goal < 1.5)\n", ratio);
    return 0;
}
