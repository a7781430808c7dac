// The window trusts its output to hold the last presented picture only where the driver keeps
// it, on drivers of three kinds played on a software surface: one that keeps it, one that hands
// back a cleared buffer, and one that swaps between two buffers (handing back the frame before
// last, which a single look could take for the last one where little changed).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/sdl/kept_output.h"

namespace gx::sdl {
namespace {

enum class Driver { keeps, clears, swaps };

class FakeOutput {
public:
    explicit FakeOutput(Driver d) : driver_(d) {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
        if (surface_) r_ = SDL_CreateSoftwareRenderer(surface_);
        other_.assign(std::size_t(kW) * kH, 0xFF000000u);
    }
    ~FakeOutput() {
        if (r_) SDL_DestroyRenderer(r_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    SDL_Renderer* r() const { return r_; }
    // A frame of the game: all one colour, the same one at rest.
    void draw(std::uint8_t shade) {
        SDL_SetRenderDrawColor(r_, shade, 80, 40, 255);
        SDL_RenderClear(r_);
    }
    void present() {
        SDL_RenderFlush(r_);
        std::vector<std::uint32_t> shown(std::size_t(kW) * kH);
        copy_out(shown);
        if (driver_ == Driver::clears) std::fill(shown.begin(), shown.end(), 0xFF000000u);
        if (driver_ == Driver::swaps) std::swap(shown, other_);
        if (driver_ != Driver::keeps) copy_in(shown);
    }
    static constexpr int kW = 64, kH = 48;

private:
    void copy_out(std::vector<std::uint32_t>& px) {
        for (int y = 0; y < kH; ++y)
            std::memcpy(px.data() + std::size_t(y) * kW,
                        static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch,
                        kW * 4);
    }
    void copy_in(const std::vector<std::uint32_t>& px) {
        for (int y = 0; y < kH; ++y)
            std::memcpy(static_cast<std::uint8_t*>(surface_->pixels) + y * surface_->pitch,
                        px.data() + std::size_t(y) * kW, kW * 4);
    }
    Driver driver_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* r_ = nullptr;
    std::vector<std::uint32_t> other_;  // the buffer not shown
};

TEST(KeptOutput, TrustsOnlyADriverThatKeepsThePresentedPicture) {
    struct Case {
        Driver driver;
        const char* name;
        bool trusted;
    };
    for (const Case& c : {Case{Driver::keeps, "keeps", true}, Case{Driver::clears, "clears", false},
                          Case{Driver::swaps, "swaps", false}}) {
        SCOPED_TRACE(c.name);
        FakeOutput out(c.driver);
        ASSERT_TRUE(out.r());
        KeptOutput kept;
        int trusted = 0, first = -1;
        // A minute at 60 frames a second, at rest: the same picture every frame.
        for (std::uint64_t f = 0; f < 3600; ++f) {
            const std::uint64_t ms = f * 1000 / 60;
            if (kept.begin(out.r(), FakeOutput::kW, FakeOutput::kH, ms)) {
                ++trusted;
                if (first < 0) first = int(f);
            } else {
                out.draw(60);  // drawn whole when not trusted
            }
            kept.end(out.r());
            out.present();
        }
        if (c.trusted) {
            // A quarter of a second in (no read back holds up the first frames), two frames
            // marked and the one that found the second mark drawn whole; then every frame but
            // those of each check.
            EXPECT_EQ(first, 18);
            EXPECT_GT(trusted, 3400);
        } else {
            EXPECT_EQ(trusted, 0);
        }
    }
}

TEST(KeptOutput, TriesAgainWhenTheWindowChanges) {
    FakeOutput out(Driver::keeps);
    ASSERT_TRUE(out.r());
    KeptOutput kept;
    std::uint64_t ms = 0;
    // Frames a tenth of a second apart until one is trusted: the time that took.
    auto until_trusted = [&](int w) {
        const std::uint64_t from = ms;
        for (int i = 0; i < 20; ++i, ms += 100) {
            const bool t = kept.begin(out.r(), w, FakeOutput::kH, ms);
            if (!t) out.draw(60);
            kept.end(out.r());
            out.present();
            if (t) return ms - from;
        }
        return std::uint64_t(0);
    };
    // Settled, marked twice, drawn whole over the second mark, then trusted.
    EXPECT_EQ(until_trusted(FakeOutput::kW), 600u) << "after opening";
    // A new size, or a reset (fullscreen, another screen): the same again.
    EXPECT_EQ(until_trusted(FakeOutput::kW - 1), 600u) << "after a resize";
    kept.reset();
    EXPECT_EQ(until_trusted(FakeOutput::kW - 1), 600u) << "after a reset";
}

}  // namespace
}  // namespace gx::sdl
