/*
 * Picks and starts the jump, death, ambience and music sounds, and keeps them in step with the
 * mode held in the global `sfx`. The effect routines draw a bank number first and then hand it to
 * Sr_Sound, which decides whether it is heard; the game-over music goes to the game's player
 * directly and tests the mode itself. The same tables feed effect_sounds, whose list
 * check_bank_sounds can hold against the bank.
 */
#include "audio/sound_control.h"

#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "core/globals.h"

namespace gx {

namespace {

// The effect routines' families: each routine plays one of a family, drawn uniformly.
constexpr BankSound kFirstJumps[] = {{10, "jump_hop"}, {15, "bounce"}, {17, "jump_spring"}};
constexpr BankSound kDoubleJumps[] = {{6, "double_jump"}, {15, "bounce"}, {17, "jump_spring"}};
constexpr BankSound kLandings[] = {
    {11, "land_soft"}, {12, "land_low"}, {13, "land_grass"}, {14, "land_double"}, {15, "bounce"}};
// The fighter's shouts: one with 7 first jumps in 11, and with 1 double jump in 7 one of the
// two most eager ones.
constexpr BankSound kJumpVoices[] = {{18, "voice_hup"}, {19, "voice_hah"}, {20, "voice_hop"},
                                     {21, "voice_yah"}, {22, "voice_huh"}, {23, "voice_hiyah"},
                                     {24, "voice_rrah"}};
constexpr BankSound kDoubleJumpVoices[] = {{21, "voice_yah"}, {23, "voice_hiyah"}};
constexpr BankSound kDeaths[] = {
    {53, "death_crunch_wah"}, {56, "death_crunch_bonk"}, {57, "death_crunch_splat"}};
// No routine draws from this table: it lists the sounds known by their Sd_ constants, so that
// effect_sounds covers them too.
constexpr BankSound kNamed[] = {{Sd_Jungle, "jungle"},
                                {Sd_No_Music_Cue, "cue_no_music"},
                                {Sd_Music_1, "music_jungle"},
                                {Sd_Intro, "intro_logo"},
                                {Sd_GameOver, "game_over"}};

// One of `family`; the draw is made whatever the gate says.
template <std::size_t N>
int one_of(Random& r, const BankSound (&family)[N]) {
    return family[r.whole(0, static_cast<long long>(N) - 1)].number;
}

}  // namespace

void Sr_Sound(Game& g, int sound, double loop) {
    const double sfx = globals(g).sfx;
    // The comparison is exact, so a mode other than 1 or 2 is silent. Mode 2 would let a music
    // number through as well; leaving the music out is up to the callers.
    if (sfx == kSfxAll || sfx == kSfxNoMusic) g.sound_play(sound, kSoundPriority, loop != 0);
}

void Sr_SFX_Jump(Game& g, int kind) {
    Random& r = g.rng();
    if (kind == kJumpFirst) {
        Sr_Sound(g, one_of(r, kFirstJumps), 0);
        long long voice = r.whole(0, 10);  // a voice on 7 jumps in 11
        // Draws 0 to 6 index the seven voices and 7 to 10 stay silent. A voice added to the table
        // therefore raises the odds by itself, up to eleven voices.
        if (voice < static_cast<long long>(std::size(kJumpVoices)))
            Sr_Sound(g, kJumpVoices[voice].number, 0);
    } else if (kind == kJumpDouble) {
        Sr_Sound(g, one_of(r, kDoubleJumps), 0);
        // The second draw happens only when the first gives 0. That depends on the generator and
        // not on `sfx`, so the sequence of draws is the same in every mode.
        if (r.whole(0, 6) == 0) Sr_Sound(g, one_of(r, kDoubleJumpVoices), 0);
    } else if (kind == kJumpLanding) {
        Sr_Sound(g, one_of(r, kLandings), 0);
    }
}

void Sr_SFX_Die(Game& g) {
    Sr_Sound(g, one_of(g.rng(), kDeaths), 0);
}

void sound_scene_start(Game& g) {
    if (!g.sound_is_playing(Sd_Jungle)) Sr_Sound(g, Sd_Jungle, 1);
    const double sfx = globals(g).sfx;
    if (sfx == kSfxAll && !g.sound_is_playing(Sd_Music_1)) Sr_Sound(g, Sd_Music_1, 1);
    // The cue is not looped, so it needs no playing test.
    if (sfx == kSfxNoMusic) Sr_Sound(g, Sd_No_Music_Cue, 0);
}

double sound_mode_next(Game& g) {
    // A reference into the globals: the new mode must be stored before Sr_Sound is called, because
    // the gate reads this same value. Coming from kSfxOff, a call made before the store would be
    // silent.
    double& sfx = globals(g).sfx;
    if (sfx == kSfxOff) {
        sfx = kSfxAll;
        Sr_Sound(g, Sd_Jungle, 1);
        Sr_Sound(g, Sd_Music_1, 1);
    } else if (sfx == kSfxAll) {
        // This ends the music loop but also the ambience, which the next mode keeps, so the jungle
        // is started again below.
        g.sound_stop_all();
        sfx = kSfxNoMusic;
        Sr_Sound(g, Sd_Jungle, 1);
        Sr_Sound(g, Sd_No_Music_Cue, 0);
    } else {
        // Any value other than 0 or 1 lands here, so an unexpected mode also turns to off.
        sfx = kSfxOff;
        g.sound_stop_all();
    }
    return sfx;
}

void game_over_music_start(Game& g) {
    // A player who turned the music (or all sound) off hears no game-over music either.
    if (globals(g).sfx != kSfxAll) return;
    // The gain drops to 0 before the sound starts, otherwise its beginning would be heard at
    // whatever gain was left from before.
    g.sound_gain(Sd_GameOver, 0, 0);
    g.sound_play(Sd_GameOver, kSoundPriority, false);
    g.sound_gain(Sd_GameOver, 1, 3000);
}

void game_over_music_fade_out(Game& g) {
    // Only the gain is lowered: the sound is not stopped here, and the mode is not looked at.
    g.sound_gain(Sd_GameOver, 0, 3000);
}

std::span<const BankSound> effect_sounds() {
    // Built on the first call and kept until the program ends, so the returned span stays valid.
    // Repeats stay in: number 15, the bounce, comes from three families.
    static const std::vector<BankSound> all = [] {
        std::vector<BankSound> v;
        for (std::span<const BankSound> family :
             {std::span<const BankSound>(kNamed), std::span<const BankSound>(kFirstJumps),
              std::span<const BankSound>(kDoubleJumps), std::span<const BankSound>(kLandings),
              std::span<const BankSound>(kJumpVoices),
              std::span<const BankSound>(kDoubleJumpVoices), std::span<const BankSound>(kDeaths)})
            v.insert(v.end(), family.begin(), family.end());
        return v;
    }();
    return all;
}

std::string check_bank_sounds(std::span<const BankSound> played, std::span<const SoundDef> bank) {
    std::map<int, std::string_view> names;
    // For a number defined twice, emplace keeps the first name.
    for (const SoundDef& d : bank) names.emplace(d.number, d.name);
    std::string out;
    std::set<std::pair<int, std::string_view>> told;
    for (const BankSound& s : played) {
        // The key is the pair, so a sound shared by families is reported once, while one number
        // played under two names has both checked.
        if (!told.insert({s.number, s.name}).second) continue;
        auto it = names.find(s.number);
        if (it != names.end() && it->second == s.name) continue;
        if (!out.empty()) out += '\n';
        out += "the game plays sound " + std::to_string(s.number) + " as " + std::string(s.name) +
               ", but the sound bank (assets/sounds/) ";
        // If the game plays 15 as "bounce" and the bank calls 15 "thud", the line ends with "gives
        // that number to thud"; with no 15 at all it ends with "has no sound 15".
        out += it == names.end() ? "has no sound " + std::to_string(s.number)
                                 : "gives that number to " + std::string(it->second);
    }
    return out;
}

}  // namespace gx
