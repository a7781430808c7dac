#pragma once
// A whole game on recording services, for scenario tests: run frames with scripted input and
// look at the state, the draw list, the sounds, the debug log and the service calls.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/boot.h"
#include "core/globals.h"
#include "core/scenes.h"
#include "runtime/art/sprite_loader.h"
#include "runtime/game.h"
#include "runtime/host/secure_map_file.h"
#include "runtime/recording.h"

namespace gx::test {

struct HarnessOptions {
    Platform platform = Platform::linux;
    bool browser = false;
    double display_w = 1920, display_h = 1080;
    std::optional<std::uint32_t> seed = 1;
    int clock_second = 0;
    // Extra kinds and sprites a test brings along (registered after the game's own; a
    // stand-in for one of the game's kinds takes its place with KindRegistry::stand_in).
    std::function<void(Game&)> register_extra;
    std::shared_ptr<const SpriteRegistry> sprites;  // default: the game's own
    AudioOut* audio = nullptr;                      // default: the harness's recorder
    ParseApi* backend = nullptr;                    // default: the recording one below
};

class Harness {
public:
    explicit Harness(HarnessOptions options = {}, MemorySecureMapFiles* shared_files = nullptr);

    Game& game() { return *game_; }
    Globals& gl() { return globals(*game_); }

    // Runs one frame; the input given since the last frame belongs to it.
    void frame();
    void frames(int n);
    // Runs frames until `done` holds after one (at most `limit`); false when it never did.
    bool run_until(const std::function<bool(Game&)>& done, int limit = 100000);
    // Boot and intro, up to the first frame in which the game scene is current.
    void to_level();

    void tap() { game_->input().tap(); }
    void press(double x, double y) { game_->input().press_at(x, y); }
    void key(Key k) { game_->input().key(k); }

    // Sound commands of each frame run so far, frame 1 first.
    const std::vector<std::vector<SoundCmd>>& sounds() const { return sounds_; }
    std::vector<int> plays_in_frame(std::size_t index) const;
    std::vector<int> all_plays() const;

    RecordingLog log;
    MemorySecureMapFiles own_files;
    MemorySecureMapFiles& files;
    ServiceCalls calls;
    RecordingSystem system{&calls};
    RecordingParseApi backend{&calls};
    RecordingAds ads{&calls};
    RecordingLeaderboard leaderboard{&calls};
    RecordingAudio audio;

private:
    std::unique_ptr<Game> game_;
    std::vector<std::vector<SoundCmd>> sounds_;
};

// The game's sprites plus a few plain boxes for test kinds ("T_Box_32": 32 × 32, origin at
// its centre; "T_Box_8": 8 × 8, origin top-left).
std::shared_ptr<const SpriteRegistry> sprites_with_test_boxes();

}  // namespace gx::test
