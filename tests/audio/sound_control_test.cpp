// The sound gate and the effect routines: modes, draw order, voice odds, the toggle and the
// game-over music's fades.
#include <gtest/gtest.h>

#include <map>

#include "audio/sound_control.h"
#include "core/globals.h"
#include "core/scenes.h"
#include "enemies/enemy_kinds.h"
#include "support/harness.h"

namespace gx {
namespace {

using test::Harness;

// An entity with no behaviour of its own. The tests set its sprite_index and nothing else before
// handing it to Sr_SFX_Enemies, so here the sprite alone tells one enemy's voices from another's.
class T_Voice : public Entity {
public:
    static constexpr int kind_number = 210;
    static constexpr const char* kind_name = "T_Voice";
};

// A game for calling the sound routines directly, without Harness. Member order matters: g takes
// the address of audio and the sprite registry, so both must be built before it and destroyed
// after it. The fixed seed gives two benches the same random numbers for the same calls.
struct Bench {
    RecordingAudio audio;
    std::shared_ptr<const SpriteRegistry> sprites = shared_sprites();
    Game g{Services{.audio = &audio}, sprites};
    Bench() { g.rng().set_seed(99); }
};

TEST(SoundGate, ModeZeroIsSilentButDrawsTheSameNumbers) {
    std::map<double, std::uint64_t> draws;
    std::map<double, double> next_real;
    for (double mode : {0.0, 1.0, 2.0}) {
        Bench b;
        globals(b.g).sfx = mode;
        T_Voice enemy;
        for (const char* sprite : {"S_Enemy_1", "S_Enemy_3", "S_Enemy_6"}) {
            enemy.sprite_index = b.g.sprite_id(sprite);
            for (int i = 0; i < 50; ++i) Sr_SFX_Enemies(b.g, enemy);
        }
        for (int kind = 1; kind <= 3; ++kind)
            for (int i = 0; i < 50; ++i) Sr_SFX_Jump(b.g, kind);
        for (int i = 0; i < 20; ++i) Sr_SFX_Die(b.g);
        sound_scene_start(b.g);
        // The count is read before the extra real(1) below, so it covers the sound routines alone.
        // With equal seeds, an equal next number shows that the silent mode leaves the generator
        // in the same place, so muting the sound does not shift later draws.
        draws[mode] = b.g.rng().draws();
        next_real[mode] = b.g.rng().real(1);
        if (mode == 0)
            EXPECT_TRUE(b.audio.calls.empty());
        else
            EXPECT_GT(b.audio.calls.size(), 100u);
    }
    EXPECT_EQ(draws[0], draws[1]);
    EXPECT_EQ(draws[1], draws[2]);
    EXPECT_EQ(next_real[0], next_real[2]);
}

TEST(SoundGate, EffectsPlayOnlyTheirOwnNumbersAtPriorityTen) {
    struct Case {
        int kind;
        std::set<int> allowed;
    };
    const Case cases[] = {
        {1, {10, 15, 17, 18, 19, 20, 21, 22, 23, 24}},
        {2, {6, 15, 17, 21, 23}},
        {3, {11, 12, 13, 14, 15}},
        {4, {}},
    };
    for (const Case& c : cases) {
        Bench b;
        // Enough calls for the rarer sounds to turn up: the double-jump voices 21 and 23 together
        // come about once in 7 calls, so about 57 times in 400.
        for (int i = 0; i < 400; ++i) Sr_SFX_Jump(b.g, c.kind);
        std::set<int> played;
        for (const auto& call : b.audio.calls) {
            played.insert(call.sound);
            EXPECT_EQ(call.priority, 10);
            EXPECT_FALSE(call.loop);
        }
        // Equal sets check both directions: no sound outside the list was played, and each listed
        // one was heard at least once. Kind 4 has an empty list, so a kind without sounds must
        // stay silent.
        EXPECT_EQ(played, c.allowed) << c.kind;
    }
}

TEST(SoundGate, VoiceOddsHoldOverManyDraws) {
    // Kind 1 first jumps: a voice 7 times in 11. Double jumps: 1 in 7. Enemies of kind 1:
    // the shared cry 8 in 10 and their own 6 in 10; flyers: 4 in 5 and 1 in 6.
    const int n = 20000;
    // The share of n calls to `fire` that play at least one sound in `of`. The break counts a call
    // once even if it plays two of them. Each measurement gets a fresh Bench with the same seed,
    // so its result repeats exactly from run to run.
    auto share = [&](auto fire, const std::set<int>& of) {
        Bench b;
        int hits = 0;
        for (int i = 0; i < n; ++i) {
            std::size_t before = b.audio.calls.size();
            fire(b);
            for (std::size_t k = before; k < b.audio.calls.size(); ++k)
                if (of.count(b.audio.calls[k].sound)) {
                    ++hits;
                    break;
                }
        }
        return static_cast<double>(hits) / n;
    };
    T_Voice raptor, flyer;
    auto sprite = [](const char* name) { return shared_sprites()->find(name); };
    raptor.sprite_index = sprite("S_Enemy_1");
    flyer.sprite_index = sprite("S_Enemy_3_alt");
    struct Odds {
        const char* what;
        double got, want;
    };
    // The odds for one enemy are not exclusive: 0.8 and 0.6 add up to 1.4, so some calls must play
    // both the shared cry and the enemy's own voice.
    const Odds odds[] = {
        {"first-jump voice",
         share([](Bench& b) { Sr_SFX_Jump(b.g, 1); }, {18, 19, 20, 21, 22, 23, 24}), 7.0 / 11},
        {"double-jump voice", share([](Bench& b) { Sr_SFX_Jump(b.g, 2); }, {21, 23}), 1.0 / 7},
        {"raptor shared cry",
         share([&](Bench& b) { Sr_SFX_Enemies(b.g, raptor); }, {31, 32, 33, 34, 35}), 0.8},
        {"raptor own voice",
         share([&](Bench& b) { Sr_SFX_Enemies(b.g, raptor); }, {36, 37, 38, 39, 40}), 0.6},
        {"flyer shared cry", share([&](Bench& b) { Sr_SFX_Enemies(b.g, flyer); }, {28, 29, 30}),
         0.8},
        {"flyer own voice", share([&](Bench& b) { Sr_SFX_Enemies(b.g, flyer); }, {25, 26, 27}),
         1.0 / 6},
    };
    // The widest standard deviation of a share over 20000 calls is sqrt(0.25 / 20000), about
    // 0.0035, so 0.015 leaves room for more than four of them.
    for (const Odds& o : odds) EXPECT_NEAR(o.got, o.want, 0.015) << o.what;
}

TEST(SoundGate, TheToggleCyclesModesWithTheirSoundActions) {
    Bench b;
    globals(b.g).sfx = 0;
    struct Step {
        double mode;
        std::vector<std::string> ops;
    };
    const Step steps[] = {
        {1, {"play 0", "play 2"}},
        {2, {"stop_all", "play 0", "play 1"}},
        {0, {"stop_all"}},
    };
    for (const Step& s : steps) {
        // Calls pile up in the recording, so each step compares just those made after this mark.
        std::size_t before = b.audio.calls.size();
        EXPECT_EQ(sound_mode_next(b.g), s.mode);
        std::vector<std::string> ops;
        for (std::size_t k = before; k < b.audio.calls.size(); ++k) {
            const auto& c = b.audio.calls[k];
            ops.push_back(c.op == "play" ? "play " + std::to_string(c.sound) : c.op);
        }
        EXPECT_EQ(ops, s.ops) << s.mode;
    }
    EXPECT_TRUE(b.audio.is_playing(0) == false);
}

TEST(BankSounds, EverySoundTheGamePlaysIsTheBanksSoundOfThatNumber) {
    EXPECT_EQ(sound_numbers_mismatch(), "");
    // Each routine's sounds are in the lists the check reads.
    std::set<int> listed;
    for (auto list : {effect_sounds(), enemy_sounds()})
        for (const BankSound& s : list) listed.insert(s.number);
    Bench b;
    T_Voice enemy;
    for (const EnemyKind& k : enemy_kinds())
        for (std::string_view look : k.looks) {
            enemy.sprite_index = b.g.sprite_id(look);
            for (int i = 0; i < 400; ++i) Sr_SFX_Enemies(b.g, enemy);
        }
    for (int kind = 1; kind <= 3; ++kind)
        for (int i = 0; i < 400; ++i) Sr_SFX_Jump(b.g, kind);
    for (int i = 0; i < 50; ++i) Sr_SFX_Die(b.g);
    globals(b.g).sfx = 2;
    sound_scene_start(b.g);
    // Mode 1 has to be set last: the game-over music is left out in modes 0 and 2, and its sound
    // would then go unchecked below.
    globals(b.g).sfx = 1;
    sound_scene_start(b.g);
    game_over_music_start(b.g);
    for (const auto& call : b.audio.calls) {
        if (call.op == "play") {
            EXPECT_TRUE(listed.count(call.sound)) << call.sound;
        }
    }
}

TEST(BankSounds, AMismatchNamesTheSoundAndWhatTheBankHas) {
    auto def = [](int number, std::string name) {
        SoundDef d;
        d.number = number;
        d.name = std::move(name);
        return d;
    };
    const std::vector<SoundDef> bank = {def(31, "growl_short"), def(32, "growl_snarl")};
    struct Case {
        const char* what;
        std::vector<BankSound> played;
        std::string message;
    };
    // A sound asked for twice is no mismatch. Several problems are joined by a line break, in the
    // order the sounds were given and with none after the last.
    const Case cases[] = {
        {"all there", {{31, "growl_short"}, {32, "growl_snarl"}, {31, "growl_short"}}, ""},
        {"renumbered",
         {{32, "growl_short"}},
         "the game plays sound 32 as growl_short, but the sound bank (assets/sounds/) gives that "
         "number to growl_snarl"},
        {"gone",
         {{33, "growl_grunt"}, {31, "growl_short"}, {34, "growl_rumble"}},
         "the game plays sound 33 as growl_grunt, but the sound bank (assets/sounds/) has no sound "
         "33\nthe game plays sound 34 as growl_rumble, but the sound bank (assets/sounds/) has no "
         "sound 34"},
    };
    for (const Case& c : cases) EXPECT_EQ(check_bank_sounds(c.played, bank), c.message) << c.what;
}

TEST(GameOverMusic, FadesInFromSilenceAndOutAcrossASceneRestart) {
    Harness h;
    h.to_level();
    game_over_music_start(h.game());
    EXPECT_EQ(h.audio.volume(Sd_GameOver), 0);
    h.frames(90);  // 1.5 s at 60 frames a second
    EXPECT_NEAR(h.audio.volume(Sd_GameOver), 0.5, 1e-9);
    h.frames(90);
    EXPECT_EQ(h.audio.volume(Sd_GameOver), 1);
    game_over_music_fade_out(h.game());
    // The fade-out has to outlive the scene it began in: 90 of its 180 frames after the restart,
    // the volume must be at one half, neither stuck at 1 nor cut to 0.
    h.game().restart_scene();
    h.frames(90);
    EXPECT_NEAR(h.audio.volume(Sd_GameOver), 0.5, 1e-9);
    h.frames(90);
    EXPECT_EQ(h.audio.volume(Sd_GameOver), 0);
    // It is music: the silent and the no-music modes leave it out.
    for (double mode : {0.0, 2.0}) {
        h.gl().sfx = mode;
        std::size_t before = h.audio.calls.size();
        game_over_music_start(h.game());
        // No call at all may be recorded, not even one that sets a volume.
        EXPECT_EQ(h.audio.calls.size(), before) << mode;
    }
}

}  // namespace
}  // namespace gx
