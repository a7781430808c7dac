#include "enemies/enemy_kinds.h"

#include <vector>

namespace gx {

namespace {

// The cries every walker may give, and the flyers'.
constexpr BankSound kGrowls[] = {{31, "growl_short"},
                                 {32, "growl_snarl"},
                                 {33, "growl_grunt"},
                                 {34, "growl_rumble"},
                                 {35, "growl_huff"}};
constexpr BankSound kSquawks[] = {{28, "squawk_kraa"}, {29, "squawk_caw"}, {30, "squawk_shriek"}};
constexpr VoiceChance kWalkerCry{9, 2, 9, kGrowls};
constexpr VoiceChance kFlyerCry{4, 1, 4, kSquawks};

constexpr BankSound kRaptor[] = {{36, "raptor_shriek"},
                                 {37, "raptor_chatter"},
                                 {38, "raptor_hiss"},
                                 {39, "raptor_bark"},
                                 {40, "raptor_scream"}};
constexpr BankSound kHorned[] = {{50, "horned_charge"}, {51, "horned_snort"}};
constexpr BankSound kFlyer[] = {{27, "squawk_cry"}, {25, "squawk_screech"}, {26, "squawk_kekkek"}};
constexpr BankSound kPlated[] = {{41, "plated_bellow"}, {42, "plated_moan"}, {43, "plated_rattle"}};
constexpr BankSound kDome[] = {{44, "dome_hoot"}, {45, "dome_knock"}, {46, "dome_grunt"}};
constexpr BankSound kSmall[] = {{47, "small_chitter"}, {48, "small_peep"}, {49, "small_trill"}};

constexpr std::string_view kLooks1[] = {"S_Enemy_1"};
constexpr std::string_view kLooks2[] = {"S_Enemy_2"};
// Two looks for the flyer, so a flock does not look cloned.
constexpr std::string_view kLooks3[] = {"S_Enemy_3", "S_Enemy_3_alt"};
constexpr std::string_view kLooks4[] = {"S_Enemy_4"};
constexpr std::string_view kLooks5[] = {"S_Enemy_5"};
constexpr std::string_view kLooks6[] = {"S_Enemy_6"};

constexpr EnemyKind kKinds[] = {
    // The long running raptor.
    {1, kLooks1, kWalkerCry, {9, 4, 9, kRaptor}},
    // The stocky horned runner.
    {2, kLooks2, kWalkerCry, {9, 4, 9, kHorned}},
    // The flying reptile, on the ground and on every raised row; its own cries are rare.
    {3, kLooks3, kFlyerCry, {5, 1, 1, kFlyer}},
    // The plated one, slow and heavy.
    {4, kLooks4, kWalkerCry, {9, 4, 9, kPlated}},
    // The dome-headed one.
    {5, kLooks5, kWalkerCry, {9, 4, 9, kDome}},
    // The small fast one.
    {6, kLooks6, kWalkerCry, {9, 4, 9, kSmall}},
};

// The draws are made whatever the gate says.
void give(Game& g, const VoiceChance& c) {
    Random& r = g.rng();
    const long long d = r.whole(0, c.draw_max);
    if (d < c.from || d > c.to) return;
    const auto n = static_cast<long long>(c.sounds.size());
    Sr_Sound(g, c.sounds[static_cast<std::size_t>(r.whole(0, n - 1))].number, 0);
}

// The kind with the look `sprite`.
const EnemyKind* kind_looking(const Game& g, int sprite) {
    if (sprite < 0) return nullptr;
    for (const EnemyKind& k : kKinds)
        for (std::string_view look : k.looks)
            if (g.sprite_id(look) == sprite) return &k;
    return nullptr;
}

}  // namespace

std::span<const EnemyKind> enemy_kinds() {
    return kKinds;
}

const EnemyKind* enemy_kind(int number) {
    for (const EnemyKind& k : kKinds)
        if (k.number == number) return &k;
    return nullptr;
}

std::span<const BankSound> enemy_sounds() {
    static const std::vector<BankSound> all = [] {
        std::vector<BankSound> v;
        for (const EnemyKind& k : kKinds)
            for (const VoiceChance* c : {&k.cry, &k.voice})
                v.insert(v.end(), c->sounds.begin(), c->sounds.end());
        return v;
    }();
    return all;
}

void Sr_SFX_Enemies(Game& g, const Entity& enemy) {
    const EnemyKind* kind = kind_looking(g, enemy.sprite_index);
    give(g, kind ? kind->cry : kWalkerCry);
    if (kind) give(g, kind->voice);
}

}  // namespace gx
