// The art's palette numbers are kept packed in runs: every sequence comes back as it went in,
// the packing is never much larger than the numbers, and a packing made wrong is refused
// rather than read past its end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/art/sprite_loader.h"
#include "runtime/sprites.h"

namespace {

using Numbers = std::vector<std::uint8_t>;

Numbers repeated(std::size_t n, std::uint8_t v) {
    return Numbers(n, v);
}

Numbers counting(std::size_t n) {
    Numbers out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    return out;
}

Numbers joined(std::initializer_list<Numbers> parts) {
    Numbers out;
    for (const Numbers& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Case {
    const char* what;
    Numbers numbers;
};

TEST(PackedNumbers, EverySequenceComesBackAsItWentIn) {
    const Case cases[] = {
        {"nothing", {}},
        {"one number", {5}},
        {"a pair", repeated(2, 9)},
        {"the longest run", repeated(129, 0)},
        {"one past the longest run", repeated(130, 0)},
        {"a long clear row", repeated(1000, 0)},
        {"the longest stretch as it is", counting(128)},
        {"one past it", counting(129)},
        {"no two alike for long", counting(1000)},
        {"a stretch ending in a pair", joined({counting(5), repeated(2, 200)})},
        {"single numbers between pairs",
         [] {
             Numbers out;
             for (int i = 0; i < 300; ++i)
                 out.insert(out.end(), {std::uint8_t(i % 7), std::uint8_t(9), std::uint8_t(9)});
             return out;
         }()},
        {"single numbers between triples",
         [] {
             Numbers out;
             for (int i = 0; i < 300; ++i)
                 out.insert(out.end(), {std::uint8_t(i % 7 + 1), 0, 0, 0});
             return out;
         }()},
        {"runs and stretches in turn",
         joined({repeated(3, 1), counting(4), repeated(140, 255), {7}, repeated(2, 7), {8}})},
        {"every number",
         [] {
             Numbers all;
             for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
             return all;
         }()},
    };
    for (const Case& c : cases) {
        const Numbers packed = gx::pack_numbers(c.numbers);
        Numbers back;
        ASSERT_TRUE(gx::unpack_numbers(packed, c.numbers.size(), back)) << c.what;
        EXPECT_EQ(back, c.numbers) << c.what;
        // At worst one control byte for every 128 numbers, and one more.
        EXPECT_LE(packed.size(), c.numbers.size() + c.numbers.size() / 128 + 1) << c.what;
        EXPECT_EQ(gx::pack_numbers(back), packed) << c.what << ": packs the same again";
    }
    EXPECT_EQ(gx::pack_numbers(repeated(1000, 0)).size(), 16u);  // 7 runs of 129, one of 97
}

TEST(PackedNumbers, APackingMadeWrongIsRefused) {
    const struct {
        const char* what;
        Numbers packed;
        std::size_t count;
    } cases[] = {
        {"a stretch cut short", {3, 1, 2}, 4},
        {"a run without its number", {130}, 4},
        {"more than the frame holds", {130, 1}, 3},
        {"fewer than the frame holds", {0, 1}, 2},
        {"a stretch past the count", {4, 1, 2, 3, 4, 5}, 3},
    };
    for (const auto& c : cases) {
        Numbers out;
        EXPECT_FALSE(gx::unpack_numbers(c.packed, c.count, out)) << c.what;
        EXPECT_LE(out.size(), c.count) << c.what;
    }
}

TEST(PackedNumbers, TheGameArtIsSmallAndWhole) {
    gx::SpriteRegistry reg;
    std::string error;
    ASSERT_TRUE(gx::load_sprites(reg, error)) << error;
    std::size_t stored = 0, kept = 0;
    std::vector<const std::vector<std::uint8_t>*> seen;
    for (int i = 0; i < reg.size(); ++i) {
        const gx::Sprite& s = reg.get(i);
        for (std::size_t f = 0; f < s.frames.size(); ++f) {
            const gx::Image& img = s.frames[f];
            ASSERT_TRUE(img.packed) << s.name;
            Numbers numbers;
            ASSERT_TRUE(img.numbers(numbers)) << s.name << " frame " << f;
            ASSERT_EQ(numbers.size(), std::size_t(img.stored_w()) * img.stored_h()) << s.name;
            stored += numbers.size();
            bool shared = false;
            for (const auto* p : seen) shared = shared || p == img.packed.get();
            if (!shared) {
                kept += img.packed->size();
                seen.push_back(img.packed.get());
            }
        }
    }
    // The pixels in a byte each would be four times the colours' memory over again; packed and
    // with held poses shared, the art takes a small part of even that.
    EXPECT_LT(kept * 4, stored) << kept << " bytes for " << stored << " stored pixels";
}

}  // namespace
