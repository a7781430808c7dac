// The application icon and its maskable twin for phone launchers, drawn from the game's art.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "app/icon.h"
#include "runtime/art/sprite_loader.h"

namespace gx::app {
namespace {

std::uint8_t alpha(const Image& g, int x, int y) {
    return static_cast<std::uint8_t>(g.rgba[static_cast<std::size_t>(y) * g.w + x] >> 24);
}

TEST(Icon, MaskableIsTheIconSquaredWithTheFighterInsideTheSafeCircle) {
    const SpriteRegistry& reg = *shared_sprites();
    Image icon, mask;
    std::string error;
    ASSERT_TRUE(icon_grid(reg, icon, error)) << error;
    ASSERT_TRUE(maskable_icon_grid(reg, mask, error)) << error;
    ASSERT_EQ(icon.w, kIconGrid);
    ASSERT_EQ(mask.w, kMaskableIconGrid);
    ASSERT_EQ(mask.h, kMaskableIconGrid);
    // The desktop's icon has see-through rounded corners; the maskable one is opaque to its
    // edges, since the launcher cuts it.
    EXPECT_EQ(alpha(icon, 0, 0), 0);
    for (int y = 0; y < mask.h; ++y)
        for (int x = 0; x < mask.w; ++x) ASSERT_EQ(alpha(mask, x, y), 255) << x << "," << y;
    // The same scene: the icon sits in the middle of the maskable grid wherever it is opaque.
    const int m = (kMaskableIconGrid - kIconGrid) / 2;
    for (int y = 0; y < icon.h; ++y)
        for (int x = 0; x < icon.w; ++x) {
            if (alpha(icon, x, y) != 255) continue;
            ASSERT_EQ(icon.rgba[y * icon.w + x], mask.rgba[(y + m) * mask.w + x + m])
                << x << "," << y;
        }
    // Every row is one colour of sky or ground but where the fighter stands; all of the
    // fighter lies inside the circle of 80% of the width that every launcher shape keeps.
    const double c = kMaskableIconGrid / 2.0, safe = 0.4 * kMaskableIconGrid;
    int fighter = 0;
    for (int y = 0; y < mask.h; ++y)
        for (int x = 0; x < mask.w; ++x) {
            if (mask.rgba[y * mask.w + x] == mask.rgba[y * mask.w]) continue;
            ++fighter;
            EXPECT_LE(std::hypot(x + 0.5 - c, y + 0.5 - c), safe) << x << "," << y;
        }
    EXPECT_GT(fighter, 100);
}

}  // namespace
}  // namespace gx::app
