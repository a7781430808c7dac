// The settings store's decoding of what it finds in a map: its Base64 and cipher steps on any
// text, and every read the game makes from a map holding damaged values.
//
// Input: a selector byte, then length-prefixed pieces. Pieces are, in turn, the stored text of
// each of the game's keys (the reserved encoding entry first), then free entries as full key and
// stored text, then what the store must write and read back.
#include <cmath>
#include <string>

#include "fuzz_support.h"
#include "runtime/host/secure_map_file.h"
#include "storage/settings_store.h"

namespace {

struct GameKey {
    const char* section;
    const char* key;
    double fallback;
};
constexpr GameKey kGameKeys[] = {
    {"options", "sfx", 1},       {"stats", "games_nb", 1},  {"stats", "jumps_nb", 0},
    {"stats", "time_played", 0}, {"stats", "highscore", 0}, {"stats", "score_cumulated", 0},
    {"tips", "activated", 1},
};

void codec_properties(std::string_view text) {
    using namespace gx;
    // Decoding never makes more than three octets of four characters.
    const std::string decoded = vrk_sini_b64_to_bytes(text);
    GX_FUZZ_CHECK(decoded.size() <= (text.size() + 3) / 4 * 3);
    // Encoding is undone by decoding, for any bytes.
    const std::string encoded = vrk_sini_bytes_to_b64(text);
    GX_FUZZ_CHECK(encoded.size() == (text.size() + 2) / 3 * 4);
    GX_FUZZ_CHECK(vrk_sini_b64_to_bytes(encoded) == text);
    // The cipher keeps the length and is undone by the other direction on printable text.
    const std::size_t half = text.size() / 2;
    const std::string_view plain = text.substr(0, half), key = text.substr(half);
    const std::string sealed = vrk_sini_vigenere_ascii(plain, key, 1);
    GX_FUZZ_CHECK(sealed.size() == plain.size());
    bool printable = !key.empty();
    for (char c : plain) printable = printable && c >= 32 && c <= 126;
    if (printable) GX_FUZZ_CHECK(vrk_sini_vigenere_ascii(sealed, key, 0) == plain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gx;
    codec_properties(fuzz::as_text(data, size));

    fuzz::Pieces in(data, size);
    const std::uint8_t selector = in.byte();
    StringMap map;
    // The reserved entry: "1", "0", absent, or whatever the input says.
    switch (selector & 3) {
        case 0:
            map["VRK_SINI:ENCODING"] = "1";
            break;
        case 1:
            map["VRK_SINI:ENCODING"] = "0";
            break;
        case 2:
            break;
        default:
            map["VRK_SINI:ENCODING"] = std::string(in.piece());
    }
    for (const GameKey& k : kGameKeys) {
        if (in.empty()) break;
        map[std::string(k.section) + ":" + k.key] = std::string(in.piece());
    }
    const int extra = in.byte() % 8;
    for (int i = 0; i < extra && !in.empty(); ++i) {
        std::string full(in.piece());
        map[full] = std::string(in.piece());
    }

    MemorySecureMapFiles files;
    files.save("settings", map);
    SiniState state;
    NullLog log;
    const SiniContext ctx{state, files, log, "fuzzmix"};

    vrk_sini_open(ctx, "settings");
    for (const GameKey& k : kGameKeys) {
        const double v = vrk_sini_read_real(ctx, k.section, k.key, k.fallback);
        GX_FUZZ_CHECK(std::isfinite(v));
        vrk_sini_read_string(ctx, k.section, k.key, "");
    }
    for (const auto& [full, value] : map) {
        vrk_sini_section_exists(ctx, full);
        vrk_sini_key_exists(ctx, full, full);
    }
    // Whatever the map held, what the store writes now it reads back, also after a close.
    const std::string written(in.piece());
    const double number = static_cast<double>(in.byte()) * 1000 + in.byte();
    vrk_sini_write_string(ctx, "fuzz", "text", written);
    vrk_sini_write_real(ctx, "stats", "games_nb", number);
    GX_FUZZ_CHECK(vrk_sini_read_string(ctx, "fuzz", "text", "x") == written);
    vrk_sini_close(ctx);
    vrk_sini_open(ctx, "settings");
    GX_FUZZ_CHECK(vrk_sini_read_string(ctx, "fuzz", "text", "x") == written);
    GX_FUZZ_CHECK(vrk_sini_read_real(ctx, "stats", "games_nb", -1) == number);
    if (selector & 4) vrk_sini_section_delete(ctx, std::string(in.piece()));
    vrk_sini_close(ctx);
    return 0;
}
