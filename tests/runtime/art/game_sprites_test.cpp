// The game's own art: every sprite the game asks for exists, animates with the frames its
// animation needs, stands where the game puts it and can be hit only where it is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runtime/art/sprite_loader.h"

namespace {

enum class Stand {
    Feet,    // every frame rests on the origin line: the gravity routine reads this mask
    Runner,  // a ground enemy: its feet reach the origin line at some point of the stride
    Free,    // hangs, flies or floats around its origin
};

struct Want {
    const char* name;
    int min_frames, max_frames;
    Stand stand;
    int min_size, max_size;  // the larger of width and height, world px
};

const Want kSprites[] = {
    {"S_Intro", 60, 100, Stand::Free, 400, 500}, {"S_Stand", 4, 6, Stand::Feet, 40, 60},
    {"S_Jump", 6, 8, Stand::Free, 40, 60},       {"S_Jump_Double", 8, 10, Stand::Free, 40, 70},
    {"S_Dead", 5, 8, Stand::Free, 40, 80},       {"S_Dead_Ground", 5, 8, Stand::Feet, 40, 80},
    {"S_Enemy_1", 6, 8, Stand::Runner, 20, 40},  {"S_Enemy_2", 6, 8, Stand::Runner, 20, 40},
    {"S_Enemy_3", 6, 8, Stand::Free, 20, 40},    {"S_Enemy_3_alt", 6, 8, Stand::Free, 20, 40},
    {"S_Enemy_4", 6, 8, Stand::Runner, 20, 40},  {"S_Enemy_5", 6, 8, Stand::Runner, 20, 40},
    {"S_Enemy_6", 6, 8, Stand::Runner, 20, 40},  {"S_Jump_Dust", 8, 12, Stand::Free, 16, 96},
    {"S_Fall_Dust", 8, 12, Stand::Free, 16, 96}, {"S_Particle", 1, 3, Stand::Free, 2, 12},
    {"S_Solid", 1, 1, Stand::Free, 32, 128},
};

const gx::SpriteRegistry& registry() {
    return *gx::shared_sprites();
}

bool opaque(const gx::Pixels& img, int x, int y) {
    return (img.at(x, y) >> 24) != 0;
}

// Lowest row holding an opaque pixel, -1 for an empty frame.
int lowest_row(const gx::Image& frame) {
    const gx::Pixels img = frame.pixels();
    for (int y = img.h - 1; y >= 0; --y)
        for (int x = 0; x < img.w; ++x)
            if (opaque(img, x, y)) return y;
    return -1;
}

class GameSprites : public testing::TestWithParam<Want> {
protected:
    const gx::Sprite* sprite() {
        int i = registry().find(GetParam().name);
        return i < 0 ? nullptr : &registry().get(i);
    }
};

TEST_P(GameSprites, ExistsWithItsFrameCountAndSize) {
    const gx::Sprite* s = sprite();
    ASSERT_NE(s, nullptr);
    EXPECT_GE(s->frame_count(), GetParam().min_frames);
    EXPECT_LE(s->frame_count(), GetParam().max_frames);
    int size = std::max(s->width, s->height);
    EXPECT_GE(size, GetParam().min_size);
    EXPECT_LE(size, GetParam().max_size);
    for (const gx::Image& img : s->frames) {
        EXPECT_EQ(img.w, s->width);
        EXPECT_EQ(img.h, s->height);
        // Kept at the art's own pixel size.
        ASSERT_GE(img.scale, 1);
        EXPECT_EQ(img.w % img.scale, 0);
        EXPECT_EQ(img.h % img.scale, 0);
        EXPECT_EQ(img.stored_size(), static_cast<std::size_t>(img.stored_w()) * img.stored_h());
        // As colour numbers into the palette, one byte a pixel.
        ASSERT_NE(img.colours, nullptr);
        EXPECT_TRUE(img.rgba.empty());
        std::vector<std::uint8_t> numbers;
        ASSERT_TRUE(img.numbers(numbers));
        EXPECT_LT(*std::max_element(numbers.begin(), numbers.end()), img.colours->size());
    }
}

TEST_P(GameSprites, EveryFrameShowsSomething) {
    const gx::Sprite* s = sprite();
    ASSERT_NE(s, nullptr);
    for (int f = 0; f < s->frame_count(); ++f)
        EXPECT_GE(lowest_row(s->frames[static_cast<std::size_t>(f)]), 0) << "frame " << f;
}

TEST_P(GameSprites, MasksAreNonEmptyInsideTheImageAndOnlyWhereItIsDrawn) {
    const gx::Sprite* s = sprite();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->masks.size() == 1 || s->masks.size() == s->frames.size());
    for (int f = 0; f < s->frame_count(); ++f) {
        const gx::Mask& m = s->mask(f);
        const gx::Pixels img = s->frames[static_cast<std::size_t>(f)].pixels();
        ASSERT_FALSE(m.empty()) << "frame " << f;
        EXPECT_GE(m.x1, 0);
        EXPECT_GE(m.y1, 0);
        EXPECT_LT(m.x2, s->width);
        EXPECT_LT(m.y2, s->height);
        if (!m.precise) continue;
        ASSERT_EQ(m.w, s->width);
        ASSERT_EQ(m.h, s->height);
        // A bit a cell.
        ASSERT_EQ(m.bits.size(),
                  (static_cast<std::size_t>(m.w / m.scale) * (m.h / m.scale) + 63) / 64);
        int solid = 0, drawn = 0;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                solid += m.solid_at(x, y);
                drawn += opaque(img, x, y);
                if (m.solid_at(x, y)) {
                    ASSERT_TRUE(opaque(img, x, y)) << x << "," << y;
                }
            }
        // Forgiving, not hollow: the outline and the thin bits are out, the body is in.
        EXPECT_LT(solid, drawn) << "frame " << f;
        EXPECT_GT(solid * 3, drawn) << "frame " << f;
    }
}

TEST_P(GameSprites, OriginSitsWhereTheGamePutsIt) {
    const gx::Sprite* s = sprite();
    ASSERT_NE(s, nullptr);
    EXPECT_GE(s->xorig, 0);
    EXPECT_LE(s->xorig, s->width);
    EXPECT_GE(s->yorig, 0);
    EXPECT_LE(s->yorig, s->height);
    if (GetParam().stand == Stand::Free) return;
    EXPECT_NEAR(s->xorig, s->width / 2.0, s->width / 8.0);
    int reach = -1;
    for (int f = 0; f < s->frame_count(); ++f) {
        const gx::Mask& m = s->mask(f);
        if (GetParam().stand == Stand::Feet) {
            EXPECT_EQ(m.y2 + 1, s->yorig) << "frame " << f << " does not stand on the line";
        }
        reach = std::max(reach, lowest_row(s->frames[static_cast<std::size_t>(f)]));
    }
    // The feet are drawn down to the line; only their outline may hang below it.
    EXPECT_GE(reach + 1, s->yorig);
    EXPECT_LE(reach + 1, s->yorig + 3);
}

INSTANTIATE_TEST_SUITE_P(Art, GameSprites, testing::ValuesIn(kSprites),
                         [](const auto& info) { return std::string(info.param.name); });

bool same(const gx::Image& a, const gx::Image& b) {
    return a.pixels().rgba == b.pixels().rgba;
}

TEST(GameArt, IdleLoopRepeatsItsFirstFrameLast) {
    // A looping animation jumps back before drawing its stop frame, so nothing is lost there.
    const gx::Sprite& s = registry().get(registry().find("S_Stand"));
    EXPECT_TRUE(same(s.frames.front(), s.frames.back()));
    EXPECT_FALSE(same(s.frames[0], s.frames[1]));
}

TEST(GameArt, IntroEndsOnASettledFrameCentredOnItsOrigin) {
    const gx::Sprite& s = registry().get(registry().find("S_Intro"));
    int n = s.frame_count();
    EXPECT_TRUE(
        same(s.frames[static_cast<std::size_t>(n - 1)], s.frames[static_cast<std::size_t>(n - 2)]));
    EXPECT_FALSE(same(s.frames[0], s.frames[static_cast<std::size_t>(n - 1)]));
    EXPECT_DOUBLE_EQ(s.xorig, s.width / 2.0);
    EXPECT_DOUBLE_EQ(s.yorig, s.height / 2.0);
    // Drawn at 0.75 it must fit a 432-wide view with a margin.
    EXPECT_LT(s.width * 0.75, 432 - 40);
}

TEST(GameArt, GroundSlabTopIsTheLineAndItTilesWithoutGaps) {
    const gx::Sprite& s = registry().get(registry().find("S_Solid"));
    EXPECT_EQ(s.xorig, 0);
    EXPECT_EQ(s.yorig, 0);
    const gx::Mask& m = s.mask(0);
    EXPECT_FALSE(m.precise);
    EXPECT_EQ(m.x1, 0);
    EXPECT_EQ(m.y1, 0);
    EXPECT_EQ(m.x2, s.width - 1);
    EXPECT_EQ(m.y2, s.height - 1);
    // Tiled side by side it must leave no gaps: a solid slab.
    const gx::Pixels img = s.frames[0].pixels();
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) ASSERT_TRUE(opaque(img, x, y)) << x << "," << y;
}

TEST(GameArt, FlyerVariantsShareAShapeButNotAColour) {
    const gx::Sprite& a = registry().get(registry().find("S_Enemy_3"));
    const gx::Sprite& b = registry().get(registry().find("S_Enemy_3_alt"));
    EXPECT_EQ(a.frame_count(), b.frame_count());
    EXPECT_EQ(a.yorig, b.yorig);
    EXPECT_FALSE(same(a.frames[0], b.frames[0]));
}

TEST(GameArt, EnemiesFaceLeftAndTheFighterFacesRight) {
    // The heavier half of a runner's mask is its head end.
    auto head_left = [](const gx::Sprite& s) {
        const gx::Mask& m = s.mask(0);
        int left = 0, right = 0;
        for (int y = m.y1; y <= m.y2; ++y)
            for (int x = m.x1; x <= m.x2; ++x)
                if (m.solid_at(x, y) && y < (m.y1 + m.y2) / 2) (x < s.width / 2 ? left : right)++;
        return left > right;
    };
    for (const char* name : {"S_Enemy_2", "S_Enemy_4", "S_Enemy_5"})
        EXPECT_TRUE(head_left(registry().get(registry().find(name)))) << name;
    EXPECT_FALSE(head_left(registry().get(registry().find("S_Stand"))));
}

}  // namespace
