// The packed form of long sounds gives back every sample exactly, on signals chosen to break a
// coder: silence, extremes whose residuals need more than 16 bits, noise that will not shrink,
// lengths off the block.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "runtime/audio/packed_pcm.h"
#include "runtime/audio/sound_bank.h"
#include "runtime/audio/synth.h"

namespace {

using gx::kPackBlock;
using gx::Pcm;

struct Signal {
    const char* name;
    std::size_t length;
    std::function<Pcm(std::size_t)> sample;
    double most;  // of the plain size the packed form may take, besides a block's framing
};

std::mt19937 noise_source(1);

const Signal kSignals[] = {
    {"empty", 0, [](std::size_t) { return Pcm{0}; }, 1.0},
    {"one_sample", 1, [](std::size_t) { return Pcm{-32768}; }, 1.0},
    {"silence", 3 * kPackBlock, [](std::size_t) { return Pcm{0}; }, 0.01},
    {"constant", 2 * kPackBlock + 1, [](std::size_t) { return Pcm{-12345}; }, 0.01},
    {"full_scale_alternation", 2 * kPackBlock + 5,
     [](std::size_t i) { return static_cast<Pcm>(i % 2 ? -32768 : 32767); }, 1.0},
    // A smooth wave packs with order 3, which inside a burst of alternation predicts -229373
    // for 32767: residuals of 19 bits inside a coded block.
    {"alternation_burst_in_a_wave", 2 * kPackBlock,
     [](std::size_t i) {
         if (i >= 2000 && i < 2016) return static_cast<Pcm>(i % 2 ? -32768 : 32767);
         return static_cast<Pcm>(std::lround(20000 * std::sin(0.01 * static_cast<double>(i))));
     },
     0.5},
    // A lone click in silence: a Rice code of tens of thousands of bits.
    {"click_in_silence", kPackBlock + 300,
     [](std::size_t i) {
         return static_cast<Pcm>(i == 1000 ? 32767 : i == 1001 ? -32768 : 0);
     },
     0.15},
    {"sine", 3 * kPackBlock + 77,
     [](std::size_t i) {
         return static_cast<Pcm>(std::lround(26000 * std::sin(0.0627 * static_cast<double>(i))));
     },
     0.5},
    {"full_scale_noise", 2 * kPackBlock + 999,
     [](std::size_t) { return static_cast<Pcm>(noise_source()); }, 1.0},
    {"quiet_noise_under_a_sine", 5 * kPackBlock - 1,
     [](std::size_t i) {
         return static_cast<Pcm>(std::lround(9000 * std::sin(0.01 * static_cast<double>(i))) +
                                 static_cast<int>(noise_source() % 64) - 32);
     },
     0.6},
};

class PackedRoundTrip : public testing::TestWithParam<Signal> {};

TEST_P(PackedRoundTrip, GivesBackEverySampleWholeAndBlockByBlock) {
    const Signal& s = GetParam();
    std::vector<Pcm> in(s.length);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = s.sample(i);
    const gx::PackedPcm packed = gx::pack_pcm(in);
    ASSERT_EQ(packed.size(), in.size());
    EXPECT_EQ(packed.decode_all(), in);
    // Each block on its own and out of order, as a voice starting anywhere decodes them.
    std::vector<Pcm> block(kPackBlock);
    for (std::size_t b = packed.blocks(); b-- > 0;) {
        ASSERT_EQ(packed.block_size(b), std::min(kPackBlock, in.size() - b * kPackBlock));
        packed.decode(b, block.data());
        EXPECT_TRUE(std::equal(block.begin(), block.begin() + packed.block_size(b),
                               in.begin() + b * kPackBlock))
            << "block " << b;
    }
    // What will not shrink is kept verbatim: a block then costs its kind's byte and its place
    // in the table more, and the whole the decoder's 16 bytes of slack.
    const double plain = static_cast<double>(in.size() * sizeof(Pcm));
    const double framing = in.empty() ? 0.0 : static_cast<double>(5 * packed.blocks() + 16);
    EXPECT_LE(static_cast<double>(packed.bytes()), s.most * plain + framing)
        << packed.bytes() << " bytes for " << plain;
}

INSTANTIATE_TEST_SUITE_P(Codec, PackedRoundTrip, testing::ValuesIn(kSignals),
                         [](const auto& info) { return std::string(info.param.name); });

// The game's own bank, packed where long, reads back as the 16 bits of its render.
TEST(PackedSoundBank, KeepsTheGameSoundsExactlyAndSmaller) {
    std::vector<gx::SoundDef> defs;
    std::string error;
    ASSERT_TRUE(gx::parse_embedded_sounds(defs, error)) << error;
    auto bank = gx::build_sound_bank(defs);
    std::size_t plain = 0, packed = 0;
    for (const gx::SoundDef& d : defs) {
        const gx::Sound rendered = gx::render_sound(d);
        std::vector<Pcm> expected(rendered.samples.size());
        std::transform(rendered.samples.begin(), rendered.samples.end(), expected.begin(),
                       gx::to_pcm);
        const gx::KeptSound* kept = bank->get(d.number);
        if (expected.empty()) {
            EXPECT_EQ(kept, nullptr);
            continue;
        }
        ASSERT_NE(kept, nullptr) << d.number;
        EXPECT_EQ(kept->is_packed(), expected.size() >= gx::kPackFrom) << d.number;
        EXPECT_EQ(bank->samples(d.number), expected) << d.number;
        if (kept->is_packed()) {
            plain += expected.size() * sizeof(Pcm);
            packed += kept->packed.bytes();
        }
    }
    EXPECT_GT(plain, 5'000'000u) << "the loops and the game-over music are packed";
    EXPECT_LT(static_cast<double>(packed), 0.6 * static_cast<double>(plain));
}

}  // namespace
