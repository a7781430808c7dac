/*
 * Plays whole launches of the game with a built-in player on a test harness, and collects the
 * proof text, score and length of each run. The recorder is attached before the game scene starts;
 * its game-over callback appends to the list that the frame loop watches to tell that a run has
 * ended. The loop's random choices come from a generator seeded by the plan. A separate function
 * reduces a game's trace line to one number, so that two games can be compared frame by frame.
 */
#include "proof/played_runs.h"

#include "app/autoplay.h"
#include "app/trace.h"
#include "core/globals.h"
#include "core/scenes.h"
#include "player/player.h"
#include "proof/recorder.h"
#include "support/harness.h"

namespace gx::test {

namespace {

// A small generator of the test's own, apart from the game's.
struct Lcg {
    std::uint64_t s;
    std::uint32_t next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(s >> 33);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

constexpr Key kJumpKeys[] = {Key::C, Key::J, Key::K, Key::Num7, Key::Enter, Key::Other};

}  // namespace

std::vector<PlayedRun> play_launch(
    const LaunchPlan& plan,
    const std::function<void(Game&, std::size_t, std::uint64_t)>& each_frame) {
    HarnessOptions options;
    options.platform = plan.platform;
    options.browser = plan.browser;
    options.display_w = plan.display_w;
    options.display_h = plan.display_h;
    options.seed = plan.seed;
    Harness h(options);
    h.audio.keep_calls = false;
    Game& g = h.game();
    proof::Recorder recorder(g);
    std::vector<PlayedRun> runs;
    recorder.on_game_over = [&](const std::string& text) {
        // The frame count goes in as 0; the loop below sets it once h.frame() has returned and the
        // list has grown.
        runs.push_back({text, globals(g).Score, 0});
    };
    // Boot has set the sound mode; the player's choice comes before the game scene starts.
    globals(g).sfx = plan.sfx;
    h.to_level();

    Lcg lcg{plan.seed * 2654435761u + 17};
    Autoplay player;
    // With longest_play 900 this is 300 plus 0 to 600, so the tapping stops somewhere between
    // frames 300 and 900.
    int give_up = plan.longest_play / 3 + lcg.below(plan.longest_play * 2 / 3 + 1);
    bool in_run = false;  // between a scene start and its game over
    for (int guard = 0; static_cast<int>(runs.size()) < plan.games && guard < 1000000; ++guard) {
        const ViewRect& v = g.view();
        const O_Player* p = g.first<O_Player>();
        bool alive = p && p->dead == O_Player::kAlive;
        if (plan.restless && lcg.below(3) == 0)
            g.input().move_to(v.x + lcg.below(static_cast<int>(v.w)),
                              v.y + lcg.below(static_cast<int>(v.h)));
        if (!alive || globals(g).Run_Time_Level < give_up) player.before_frame(g);
        if (plan.restless && alive && globals(g).Tap_To_Start > 0 && g.input().pointer_pressed() &&
            lcg.below(4) == 0) {
            // This jump is a key that only jumps, or a game controller's button.
            g.input().end_frame();
            int which = lcg.below(7);
            if (which == 6)
                g.input().pad_button(PadButton::a);
            else
                g.input().key(kJumpKeys[which]);
        }
        if (plan.restless && !alive && lcg.below(40) == 0) {
            // A look at the panel's icons (share, podium) before the restart.
            g.input().press_at(v.x + v.w / 2 + (lcg.below(3) - 1) * 120.0, v.y + v.h / 2.6 + 140);
        }
        // Taken before the frame, this is the index of the run in progress, and it still is in the
        // frame of the game over, when the list grows.
        std::size_t before = runs.size();
        h.frame();
        const Globals& gl = globals(g);
        if (gl.Run_Time_Run == 1) in_run = true;
        if (in_run && each_frame)
            each_frame(g, before, static_cast<std::uint64_t>(gl.Run_Time_Run));
        if (runs.size() != before) {
            runs.back().frames = static_cast<std::uint64_t>(gl.Run_Time_Run);
            in_run = false;
            give_up = plan.longest_play / 3 + lcg.below(plan.longest_play * 2 / 3 + 1);
        }
    }
    return runs;
}

std::uint64_t run_state_hash(const Game& g) {
    std::string line = trace_line(g, false);
    auto from = line.find(",\"scene\"");
    auto to = line.find(",\"sounds\"");
    std::uint64_t h = 1469598103934665603ull;
    // Without the scene marker, from is npos and the loop does not run; without the sounds marker,
    // the hash reads on to the end of the line.
    for (std::size_t i = from; i < to && i < line.size(); ++i) {
        h ^= static_cast<unsigned char>(line[i]);
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace gx::test
