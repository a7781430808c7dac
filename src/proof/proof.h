#pragma once
// The proof of a run: everything the game needs to play one run of its game scene again, from
// the scene's start to the game over that posts its score, and the score it claims. One line of
// JSON text; docs/proof.md describes it field by field.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/globals.h"
#include "runtime/input.h"
#include "runtime/random.h"
#include "runtime/services.h"

namespace gx::proof {

inline constexpr int kFormat = 1;
// The contract with the server: a proof is at most this long.
inline constexpr std::size_t kMaxBytes = 256 * 1024;
// A run is its title time (60 frames a second) and its play. Two hours of the title standing
// untouched is 432,000 frames; from the start tap the frame rate climbs by one a second every
// 1001 frames, so the same frames played would end at 490 frames a second, eight times the
// game's starting speed, 35 minutes into the run: beyond any player. A proof may claim no
// more, so that no proof makes a verifier play for ever.
inline constexpr std::uint64_t kMaxFrames = 432000;
// More events than fit in kMaxBytes; a recorder keeps no more.
inline constexpr std::size_t kMaxEvents = 32768;

// The id of the simulation this build runs: a digest made at build time of every source and
// asset the game's simulation is built from (see docs/proof.md).
const char* simulation_id();

// One thing handed to the game from outside during a frame. Within a frame the events come in
// this order: advertising events, then the pointer (a move or a press, at most one), then the
// keys (each once, in the order of gx::Key), then a game controller's button (once), then the
// prompt answers, in the order asked.
struct Event {
    enum class Type : std::uint8_t { ad, move, press, key, pad, answer };
    Type type = Type::press;
    std::uint64_t frame = 0;  // the run's frame: 1 is the scene's first
    double x = 0, y = 0;      // move, press: the pointer's world position; ad: width, height
    double answer = 0;        // answer
    Key key = Key::Other;     // key
    std::string ad_type;      // ad
    bool ad_loaded = false;   // ad
};

// The store values the game scene reads as it starts.
struct StoreValues {
    double games_nb = 1, jumps_nb = 0, time_played = 0, highscore = 0, score_cumulated = 0,
           tips = 1;
};

struct Proof {
    std::string sim;
    double score = 0;
    std::uint64_t frames = 0;
    Platform platform = Platform::linux;
    bool browser = false;
    double display_w = 0, display_h = 0;
    Globals globals;  // as the scene started, before its layout was created
    StoreValues store;
    Random::State rng;
    double pointer_x = 0, pointer_y = 0;
    EntityId next_id = 1;
    std::vector<Event> events;
};

std::string write_proof(const Proof& p);

// What reading found: a proof, or why there is none. `stage` tells how far the text got, so the
// verifier can name another game version's proof as such even when the rest of it is not ours
// to read.
struct ReadResult {
    enum class Stage { malformed, format, body, read };
    Stage stage = Stage::malformed;
    std::optional<Proof> proof;
    std::string sim;    // from Stage::body on
    std::string error;  // unless Stage::read
};
// Reads and checks one proof: its form, its limits and the order of its events (not its sim,
// which is the verifier's to compare). A trailing line end is allowed.
ReadResult read_proof(std::string_view text);

// The keys that do more than tap: the developer keys of the game controller, the scenery
// builder and the ambient effects. A run that used one proves nothing.
bool is_developer_key(Key k);
const char* event_key_name(Key k);

}  // namespace gx::proof
