// Feeds arbitrary bytes to the game file reader. Whatever it reads is saved and reloaded; from
// then on saving and reloading must change nothing. (The first save may differ: a colour the
// input left empty is not written and comes back as the model's default.)

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "base/text.h"
#include "model/game.h"
#include "storage/game_file.h"

namespace {

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_game: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto first = std::make_unique<model::TJogo>();
    // A failed load keeps what it read; that part must save and reload as well.
    (void)storage::readGameText(bytes, *first);
    const std::string saved = storage::writeGameText(*first);
    // Code page 1252 text that happens to be well-formed UTF-8 is read back as UTF-8: that is
    // how files from other editors are recognised, and it cannot round-trip.
    if (base::isMultibyteUtf8(saved)) return 0;

    auto second = std::make_unique<model::TJogo>();
    require(storage::readGameText(saved, *second).has_value(), "a saved game did not load");
    const std::string again = storage::writeGameText(*second);
    if (base::isMultibyteUtf8(again)) return 0;
    auto third = std::make_unique<model::TJogo>();
    require(storage::readGameText(again, *third).has_value(), "a saved game did not load twice");
    require(model::sameGame(*second, *third), "a reloaded game differs");
    require(storage::writeGameText(*third) == again, "a reloaded game saved differently");
    return 0;
}
