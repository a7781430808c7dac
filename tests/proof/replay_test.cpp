// Proofs of real runs replay to their scores; proofs that claim what their run did not do are
// refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/trace.h"
#include "proof/played_runs.h"
#include "proof/proof.h"
#include "proof/recorder.h"
#include "proof/verify.h"
#include "support/harness.h"

namespace gx {
namespace {

using nlohmann::json;
using test::LaunchPlan;
using test::PlayedRun;

// Every platform --platform offers, the phones on several screens.
struct Place {
    Platform platform;
    bool browser;
    double w, h;
};
// Launch numbers index this table modulo its size, and the frame by frame test below names its
// launches by number, so reordering the rows changes which screens that test covers.
constexpr Place kPlaces[] = {
    {Platform::linux, false, 1920, 1080},   {Platform::windows, false, 2560, 1440},
    {Platform::macos, false, 1440, 900},    {Platform::linux, true, 1280, 720},
    {Platform::android, false, 1080, 1920}, {Platform::ios, false, 1170, 2532},
    {Platform::winphone, false, 720, 1280}, {Platform::android, false, 1080, 2340},
    {Platform::ios, false, 768, 1024},      {Platform::android, false, 1440, 3200},
};

// Derives a launch from its number alone, so a failing launch can be played again. Launch 13, for
// example, takes row 3 (the browser at 1280 by 720), seed 7919 * 13 + 1 = 102948, sfx 1 and a
// longest play of 600 + 150 * 6 = 1500 frames. The number must not be negative.
LaunchPlan launch_number(int i, int games) {
    const Place& place = kPlaces[static_cast<std::size_t>(i) % std::size(kPlaces)];
    LaunchPlan s;
    // Launches seed from the clock's second; tools and tests from any number.
    s.seed = i % 3 == 0 ? static_cast<std::uint32_t>(i % 60) : 7919u * static_cast<unsigned>(i) + 1;
    s.platform = place.platform;
    s.browser = place.browser;
    s.display_w = place.w;
    s.display_h = place.h;
    // The sound mode changes only after a full pass over the places, so it takes 30 launches for
    // each place to meet modes 0, 1 and 2. A hundred runs at five a launch are 20 launches, which
    // reach modes 0 and 1.
    s.sfx = (i / static_cast<int>(std::size(kPlaces))) % 3;
    s.games = games;
    s.longest_play = 600 + 150 * (i % 7);
    return s;
}

// Takes the run's index from 0 and prints it from 1. Given the size of a list that came out short,
// it therefore names the first run that was not played.
std::string describe(const LaunchPlan& s, std::size_t run) {
    return "launch seed " + std::to_string(s.seed) + " platform " + platform_name(s.platform) +
           (s.browser ? " (browser)" : "") + " sfx " + std::to_string(static_cast<int>(s.sfx)) +
           ", run " + std::to_string(run + 1);
}

// The builds that check every access (sanitizers, assertions) run the game many times slower.
constexpr bool kCheckedBuild =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(NDEBUG)
    true;
#else
    false;
#endif

// The number of runs to replay: a thousand (about four seconds in an optimised build, playing
// them included), a hundred in the checked builds; GORLAX_PROOF_RUNS sets another number.
int runs_wanted() {
    // Text that is not a number reads as 0 and is raised to 1, so at least one run is replayed.
    if (const char* v = std::getenv("GORLAX_PROOF_RUNS")) return std::max(1, std::atoi(v));
    return kCheckedBuild ? 100 : 1000;
}

TEST(ProofReplay, EveryRunOfManyLaunchesReplaysToItsClaimedScore) {
    const int wanted = runs_wanted();
    constexpr int kGamesPerLaunch = 5;
    int replayed = 0, scored = 0;
    double best = 0, frames = 0;
    std::chrono::steady_clock::duration verifying{};
    std::vector<std::string> failures;
    for (int i = 0; replayed < wanted; ++i) {
        // The last launch plays only what is left: 12 wanted runs are played as 5, 5 and 2. The
        // assertion below holds each launch to its full count, which also keeps this loop moving
        // towards its end.
        LaunchPlan plan = launch_number(i, std::min(kGamesPerLaunch, wanted - replayed));
        std::vector<PlayedRun> runs = test::play_launch(plan);
        ASSERT_EQ(static_cast<int>(runs.size()), plan.games) << describe(plan, runs.size());
        for (std::size_t r = 0; r < runs.size(); ++r) {
            ++replayed;
            // The clock runs around the verifier alone; playing the launch is not in the printed
            // time.
            auto t0 = std::chrono::steady_clock::now();
            proof::Verdict v = proof::verify(runs[r].proof);
            verifying += std::chrono::steady_clock::now() - t0;
            frames += static_cast<double>(runs[r].frames);
            // Scores are compared exactly, with no tolerance. Failures are collected rather than
            // asserted here, so the message can tell how many of the runs went wrong.
            if (!v.ok || v.score != runs[r].score || v.frames != runs[r].frames)
                failures.push_back(describe(plan, r) + ": " + proof::verdict_json(v) +
                                   " for score " + std::to_string(runs[r].score) + " at frame " +
                                   std::to_string(runs[r].frames));
            if (runs[r].score > 0) ++scored;
            best = std::max(best, runs[r].score);
        }
    }
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << replayed
                                  << " runs do not replay; the first: " << failures.front();
    // The runs must be games worth proving, not deaths at the first enemy.
    EXPECT_GT(scored, replayed / 2);
    EXPECT_GE(best, 5);
    std::printf("replayed %d runs (%.0f frames) in %.2f s, %d of them scored, the best %g\n",
                replayed, frames, std::chrono::duration<double>(verifying).count(), scored, best);
}

// The replay is the run itself: the same state in every frame, whether it draws or not. The
// launches go through the options menu too (the sound toggle writes the store and changes the
// sound mode mid-scene), and several runs each, so later runs start from what earlier ones left.
TEST(ProofReplay, TheReplayHasTheRunsStateInEveryFrameDrawnOrLean) {
    // A desktop, a phone, a browser and a tall phone; the first two in the checked builds.
    const std::vector<int> launches =
        kCheckedBuild ? std::vector<int>{0, 4} : std::vector<int>{0, 4, 3, 8};
    for (int i : launches) {
        // Later runs start from what the earlier ones left.
        const std::size_t games = kCheckedBuild ? 2 : 3;
        LaunchPlan plan = launch_number(i, static_cast<int>(games));
        // Keyed by run index and frame of the run, the same pair the replay's callback looks up
        // below.
        std::map<std::pair<std::size_t, std::uint64_t>, std::uint64_t> played;
        std::vector<PlayedRun> runs =
            test::play_launch(plan, [&](Game& g, std::size_t run, std::uint64_t frame) {
                played[{run, frame}] = test::run_state_hash(g);
            });
        ASSERT_EQ(runs.size(), games);
        for (std::size_t r = 0; r < runs.size(); ++r) {
            proof::ReadResult read = proof::read_proof(runs[r].proof);
            // Stops the test before the replay dereferences a proof that was not read.
            ASSERT_TRUE(read.proof) << read.error;
            for (bool lean : {false, true}) {
                // Zero stands for no difference. That works because the played frames are counted
                // from 1: play_launch reports nothing of a run before its run time reads 1.
                std::uint64_t first_difference = 0, frames = 0;
                proof::ReplayOptions options;
                options.lean = lean;
                options.after_frame = [&](Game& g, std::uint64_t f) {
                    frames = f;
                    // Once a difference is found the hashing stops, so the first one is kept. A
                    // frame that was never played is looked up as 0, and so shows as a difference
                    // too.
                    if (!first_difference && test::run_state_hash(g) != played[{r, f}])
                        first_difference = f;
                    if (lean) {
                        EXPECT_TRUE(g.draw_list().cmds.empty());
                    }
                };
                proof::Verdict v = proof::replay(*read.proof, options);
                EXPECT_TRUE(v.ok) << describe(plan, r) << ": " << v.reason;
                // Needed beside the state check: a replay that stopped early could agree in every
                // frame it ran.
                EXPECT_EQ(frames, runs[r].frames) << describe(plan, r);
                EXPECT_EQ(first_difference, 0u)
                    << describe(plan, r) << (lean ? " lean" : " drawn")
                    << ": the replay's state first differs in frame " << first_difference;
            }
        }
    }
}

// A run that opens the options menu, cycles the sound mode twice (the store is written and the
// music stops mid-scene), closes it, starts and reads the first-run tips with a game controller,
// and plays.
TEST(ProofReplay, ARunThroughTheMenusReplays) {
    test::HarnessOptions options;
    options.seed = 12;
    test::Harness h(options);
    // Attached before the game scene starts, as in play_launch, so that the recorder is there for
    // the whole run.
    proof::Recorder recorder(h.game());
    std::vector<std::string> proofs;
    recorder.on_game_over = [&](const std::string& p) { proofs.push_back(p); };
    h.to_level();
    Game& g = h.game();
    auto first = [&](const char* kind_name) -> Entity* {
        const KindInfo* k = g.kinds().find(kind_name);
        return k ? g.first_of(k->number) : nullptr;
    };
    // An assertion in a lambda leaves only the lambda. When the entity is missing the press is
    // skipped and the failure recorded, but the test goes on with its next step.
    auto press_on = [&](const char* kind_name) {
        Entity* e = first(kind_name);
        ASSERT_NE(e, nullptr) << kind_name;
        h.press(e->x, e->y);
    };
    h.frames(60);
    press_on("O_Options");
    h.frames(40);
    for (int twice = 0; twice < 2; ++twice) {
        press_on("O_Option_Button_4");
        h.frames(20);
    }
    EXPECT_EQ(globals(g).sfx, 0) << "the sound button cycles 1, 2, 0";
    h.press(g.view().x + 20, g.view().y + g.view().h - 20);  // elsewhere: the menu closes
    h.frames(30);
    // A game controller starts the run and turns the tips' pages.
    int pads = 0;
    // The first ten frames run whether or not the tips are up, which gives them time to appear;
    // after that the loop ends as soon as they are gone. The pad button goes down at frames 0, 45,
    // 90 and so on, so three presses mean that the loop reached at least frame 90.
    for (int f = 0; f < 600 && (f < 10 || first("O_Tips")); ++f) {
        if (f % 45 == 0) {
            g.input().pad_button(PadButton::a);
            ++pads;
        }
        h.frame();
    }
    EXPECT_EQ(first("O_Tips"), nullptr) << "the pad got through the tips";
    EXPECT_GE(pads, 3);
    Autoplay player;
    // The player taps only while the level's run time is below 900, then lets the run end by
    // itself. The loop stops in the frame that delivers the proof, so the score compared below is
    // still that run's; the cap of 20000 frames turns a run that does not end into a failed
    // assertion.
    for (int f = 0; f < 20000 && proofs.empty(); ++f) {
        if (globals(g).Run_Time_Level < 900) player.before_frame(g);
        h.frame();
    }
    ASSERT_EQ(proofs.size(), 1u);
    proof::Verdict v = proof::verify(proofs[0]);
    EXPECT_TRUE(v.ok) << v.reason;
    EXPECT_EQ(v.score, globals(g).Score);
    EXPECT_GT(v.score, 0);
}

// ---- refusals ---------------------------------------------------------------------------------

class ProofRefusals : public ::testing::Test {
protected:
    // Plays one launch for the whole suite and keeps a copy of its first run that scored at least
    // 3. The tests need a run with jumps to remove and a score that can be lowered.
    static void SetUpTestSuite() {
        LaunchPlan plan = launch_number(1, 2);
        plan.longest_play = 1500;
        for (const PlayedRun& r : test::play_launch(plan))
            if (!run_ && r.score >= 3) run_ = new PlayedRun(r);
        ASSERT_NE(run_, nullptr) << "no run scored 3";
    }
    // Clearing the pointer matters as well as the delete: the setup fills it only when it is null,
    // so a repeated suite in the same process plays its run afresh.
    static void TearDownTestSuite() {
        delete run_;
        run_ = nullptr;
    }
    static const PlayedRun& run() { return *run_; }
    // Parses the text anew on each call, so a test can edit what it gets without changing the
    // proof the other tests see.
    static json proof() { return json::parse(run_->proof); }
    static proof::Verdict verify(const json& j) { return proof::verify(j.dump()); }
    // The presses of the run after its start: its jumps.
    static std::vector<std::size_t> jumps(const json& j) {
        // The result holds indices into the events array, in which an event is its frame, its kind
        // and then its details. Inserting or erasing an event makes the later indices stale. Event
        // 0 is passed over because it starts the run.
        std::vector<std::size_t> out;
        const json& events = j["events"];
        for (std::size_t i = 1; i < events.size(); ++i)
            if (events[i][1] == "press" || events[i][1] == "key") out.push_back(i);
        return out;
    }

private:
    static PlayedRun* run_;
};
PlayedRun* ProofRefusals::run_ = nullptr;

// The control for the refusals below, which send edited proofs through the same JSON writer: were
// rewriting alone enough to be refused, they would prove nothing.
TEST_F(ProofRefusals, TheRealProofIsAccepted) {
    proof::Verdict v = proof::verify(run().proof);
    EXPECT_TRUE(v.ok) << v.reason;
    EXPECT_EQ(v.score, run().score);
    EXPECT_EQ(verify(proof()).ok, true) << "the same proof written again by another JSON writer";
}

TEST_F(ProofRefusals, AClaimTheInputsDoNotMakeIsRefusedWithItsReason) {
    const double score = run().score;
    const auto frames = run().frames;
    // Each edit works on its own copy of the proof. For a run of 1200 frames, claiming 1230 must
    // be answered with the real game over at frame 1200, and claiming 1199 with no game over at
    // frame 1199.
    const struct {
        const char* name;
        std::function<void(json&)> edit;
        std::string reason;  // the start of the reason
    } cases[] = {
        {"the score raised by one", [](json& j) { j["score"] = j["score"].get<int>() + 1; },
         "the replay scores"},
        {"the score raised a lot", [](json& j) { j["score"] = 999999; }, "the replay scores"},
        {"the score lowered", [](json& j) { j["score"] = j["score"].get<int>() - 1; },
         "the replay scores"},
        {"the game over claimed later", [](json& j) { j["frames"] = j["frames"].get<int>() + 30; },
         "the replay's game over comes at frame " + std::to_string(frames)},
        {"the game over claimed earlier", [](json& j) { j["frames"] = j["frames"].get<int>() - 1; },
         "no game over at frame " + std::to_string(frames - 1)},
        {"every jump taken out",
         [](json& j) {
             // Keeps the start tap and the events that are neither press nor key, in their old
             // order, so what is refused is a run without its jumps and not a badly ordered list.
             json kept = json::array();
             kept.push_back(j["events"][0]);  // the start tap
             for (std::size_t i = 1; i < j["events"].size(); ++i)
                 if (j["events"][i][1] != "press" && j["events"][i][1] != "key")
                     kept.push_back(j["events"][i]);
             j["events"] = kept;
         },
         ""},
        {"the last jump taken out",
         [](json& j) {
             // Needs at least one jump, since back() on an empty list is undefined; the suite's
             // run scored 3 or more.
             auto js = jumps(j);
             j["events"].erase(js.back());
         },
         ""},
        {"the run's tips shown again (the store edited)",
         [](json& j) { j["store"]["tips"] = 1 - j["store"]["tips"].get<double>(); }, ""},
    };
    ASSERT_GT(score, 0);
    for (const auto& c : cases) {
        json j = proof();
        c.edit(j);
        proof::Verdict v = verify(j);
        EXPECT_FALSE(v.ok) << c.name;
        // A search backwards from position 0 can match only at the start, so this asks whether the
        // reason begins with the expected text.
        EXPECT_EQ(v.reason.rfind(c.reason, 0), 0u) << c.name << ": " << v.reason;
    }
}

TEST_F(ProofRefusals, ARunThatUsedADeveloperKeyIsRefused) {
    for (Key k : {Key::Escape, Key::V, Key::A, Key::Num0, Key::Num1, Key::Num2, Key::Num3,
                  Key::Num4, Key::Q, Key::R, Key::S, Key::B, Key::Space, Key::P}) {
        json j = proof();
        auto js = jumps(j);
        // The jump becomes the developer key, pressed in the same frame.
        std::size_t i = js[js.size() / 2];
        json key = json::array({j["events"][i][0], "key", key_name(k)});
        // The new event copies the jump's frame and goes right behind it, so the frames stay in
        // order. A jump made by key is then erased, which index i still points at; a pointer press
        // stays, with the developer key after it.
        j["events"].insert(j["events"].begin() + static_cast<std::ptrdiff_t>(i) + 1, key);
        if (j["events"][i][1] == "key") j["events"].erase(i);
        proof::Verdict v = verify(j);
        EXPECT_FALSE(v.ok) << key_name(k);
        // The reason must name the key. The edit can also change how the run plays out, and a
        // refusal for the score alone would not show that the key was noticed.
        EXPECT_EQ(v.reason.rfind(std::string("used a developer key (") + key_name(k) + ")", 0), 0u)
            << v.reason;
    }
}

TEST_F(ProofRefusals, AProofThatDoesNotReadIsRefusedWithWhatIsWrong) {
    const std::string text = run().proof;
    // Each case builds its text from the unedited proof and is meant to break one rule. The too
    // large one only adds spaces after the opening brace, so it stays valid JSON and differs in
    // size alone.
    const struct {
        const char* name;
        std::function<std::string()> make;
        std::string reason;
    } cases[] = {
        {"not JSON", [&] { return text.substr(0, text.size() / 2); }, "malformed JSON"},
        {"two lines", [&] { return text.substr(0, 40) + "\n" + text.substr(40); },
         "malformed: a proof is one line"},
        {"too large", [&] { return "{" + std::string(300000, ' ') + text.substr(1); }, "too large"},
        {"another format",
         [&] {
             json j = json::parse(text);
             j["format"] = 2;
             return j.dump();
         },
         "unsupported format 2"},
        {"another game version",
         [&] {
             json j = json::parse(text);
             j["sim"] = "0123456789abcdef0123";
             // The unknown field must not be what the verifier complains about: the expected
             // reason shows that the version is judged before the rest of the fields.
             j["something"] = "of a later format";
             return j.dump();
         },
         "made by another game version (sim 0123456789abcdef0123)"},
        {"too many frames",
         [&] {
             json j = json::parse(text);
             j["frames"] = 10000000;
             return j.dump();
         },
         "too many frames (10000000; at most 432000)"},
        {"an event after the game over",
         [&] {
             json j = json::parse(text);
             // One frame past the claimed end and last in the list, so the order is right and only
             // the range is wrong.
             j["events"].push_back(json::array({j["frames"].get<int>() + 1, "press", 10, 10}));
             return j.dump();
         },
         "event out of range"},
        {"events out of order",
         [&] {
             json j = json::parse(text);
             std::swap(j["events"][0], j["events"][1]);
             return j.dump();
         },
         "events out of order"},
        {"a key twice in a frame",
         [&] {
             json j = json::parse(text);
             // Both copies carry the frame of event 0 and follow it directly, so no frame number
             // goes backwards; the repeated key itself is what breaks the order.
             json key = json::array({j["events"][0][0], "key", "c"});
             j["events"].insert(j["events"].begin() + 1, key);
             j["events"].insert(j["events"].begin() + 1, key);
             return j.dump();
         },
         "events out of order"},
        {"a key the game has not",
         [&] {
             json j = json::parse(text);
             j["events"][0] = json::array({j["events"][0][0], "key", "f13"});
             return j.dump();
         },
         "event out of range (no key \"f13\")"},
        {"a field missing",
         [&] {
             json j = json::parse(text);
             j.erase("rng");
             return j.dump();
         },
         "no \"rng\""},
        {"a global missing",
         [&] {
             json j = json::parse(text);
             j["globals"].erase("sfx");
             return j.dump();
         },
         "no global sfx"},
        {"a press off any screen",
         [&] {
             json j = json::parse(text);
             // Index 2 of a press is its x. The value is a finite number that JSON can carry, so
             // the proof parses and the range check has to catch it.
             j["events"][0][2] = 1e300;
             return j.dump();
         },
         "a pointer x at frame"},
        {"a phone's screen no phone has",
         [&] {
             json j = json::parse(text);
             // The suite's run was played on a desktop platform, so the platform has to change as
             // well before the limits for a phone apply.
             j["platform"] = "android";
             j["display"] = json::array({100, 5000});
             return j.dump();
         },
         "display out of range for a phone"},
    };
    for (const auto& c : cases) {
        proof::Verdict v = proof::verify(c.make());
        EXPECT_FALSE(v.ok) << c.name;
        EXPECT_EQ(v.reason.rfind(c.reason, 0), 0u) << c.name << ": " << v.reason;
    }
}

// ---- the developer keys ---------------------------------------------------------------------

// Every key whose press does more than a tap (changes what the game computes, asks a prompt,
// calls a service, quits) is a developer key to the verifier, and every other key only taps.
TEST(ProofDeveloperKeys, TheListIsEveryKeyThatDoesMoreThanTap) {
    // What one key press was seen to do. Two keys count as alike only when all five fields agree.
    struct Seen {
        std::vector<std::uint64_t> hashes;
        std::vector<std::string> calls;
        int prompts = 0;
        bool quit = false;
        std::size_t captures = 0;
    };
    // Plays a fresh game from a fixed seed with the key pressed at frames 50 and 200, so that two
    // results differ only by the key. A game that runs to the end leaves 30 hashes, one for every
    // tenth frame.
    auto press = [](Key k) {
        test::HarnessOptions options;
        options.seed = 4;
        test::Harness h(options);
        Seen seen;
        // Counts the prompts and answers each with 3, so a key that asks for a number gets one and
        // the game can carry on with it.
        h.game().set_prompter([&](Game&, const PromptRequest&) -> std::optional<double> {
            ++seen.prompts;
            return 3;
        });
        h.to_level();
        // Once on the title (which the press also leaves), and once in the run.
        for (int f = 1; f <= 300; ++f) {
            if (f == 50 || f == 200) h.key(k);
            h.frame();
            // Right after each press, and every tenth frame for what it leaves behind.
            if (f == 50 || f == 200 || f % 10 == 0)
                seen.hashes.push_back(test::run_state_hash(h.game()));
            // A key that quits ends the loop early, so its list of hashes is shorter than the
            // tap's as well.
            if (h.game().quit_requested()) {
                seen.quit = true;
                break;
            }
        }
        // Copied out here because the harness that holds them is destroyed when the lambda
        // returns.
        seen.calls = h.calls.calls;
        seen.captures = h.system.captures.size();
        return seen;
    };
    // The yardstick: Key::Other is also among the keys that the played runs use as jumps.
    const Seen tap = press(Key::Other);
    // Runs up to Key::Count, so a key added to the enum before it is tested without a change here.
    for (int i = 0; i < static_cast<int>(Key::Count); ++i) {
        Key k = static_cast<Key>(i);
        Seen s = press(k);
        bool more = s.hashes != tap.hashes || s.calls != tap.calls || s.prompts != tap.prompts ||
                    s.quit != tap.quit || s.captures != tap.captures;
        // Checked in both directions: a key that does more but is not listed fails, and so does a
        // listed key that only taps.
        EXPECT_EQ(proof::is_developer_key(k), more) << "key " << key_name(k);
    }
}

}  // namespace
}  // namespace gx
