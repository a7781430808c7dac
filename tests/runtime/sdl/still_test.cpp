// Drawing less gives the same pictures: keeping the commands that stay the same from frame to
// frame as pixels (or the last frame's whole picture, where only small things changed), and
// leaving out what later opaque pictures hide, the game's own frames come
// out exactly as when everything is drawn, at rest on the title (the far scenery still, the
// title and the grass moving, birds crossing the scenery), in play (the camera moving) and at a
// game over, through the window's target and straight into a letterboxed output.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "runtime/art/sprite_loader.h"
#include "runtime/sdl/kept_output.h"
#include "runtime/sdl/renderer.h"
#include "screens/game_over_ui.h"
#include "support/harness.h"

namespace gx::test {
namespace {

// How each renderer of a pair is set up: the first draws everything, the second less.
using Setup = std::function<void(sdl::Renderer&, int index)>;

void keeping_still(sdl::Renderer& r, int index) {
    r.set_crisp_scaling(true);
    r.set_keep_still(index == 1);
}

// Two renderers on outputs of their own, one drawing everything and one drawing less.
class Pair {
public:
    virtual ~Pair() = default;
    virtual bool ok() const = 0;
    // Both draw `list`; true when their outputs hold the same pixels.
    virtual bool same(const DrawList& list, std::string& where) = 0;
    virtual std::size_t last_still() const = 0;
    virtual std::size_t last_patches() const = 0;
    virtual std::size_t last_hidden() const = 0;
    // Whether the second drew its output over only where the picture changed.
    virtual bool last_partial() const { return false; }
};

bool same_pixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int w,
                 std::string& where) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            where = "pixel " + std::to_string(i % std::size_t(w)) + "," +
                    std::to_string(i / std::size_t(w));
            return false;
        }
    return true;
}

// On SDL's software renderer, which needs no display.
class SoftwarePair : public Pair {
public:
    SoftwarePair(int w, int h, const Setup& setup) : w_(w), h_(h) {
        for (int i = 0; i < 2; ++i) {
            surface_[i] = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
            if (surface_[i]) sdl_[i] = SDL_CreateSoftwareRenderer(surface_[i]);
            if (sdl_[i]) renderer_[i] = std::make_unique<sdl::Renderer>(sdl_[i], shared_sprites());
            if (renderer_[i]) setup(*renderer_[i], i);
        }
    }
    ~SoftwarePair() override {
        for (int i = 0; i < 2; ++i) {
            renderer_[i].reset();
            if (sdl_[i]) SDL_DestroyRenderer(sdl_[i]);
            if (surface_[i]) SDL_FreeSurface(surface_[i]);
        }
    }
    bool ok() const override { return renderer_[0] && renderer_[1]; }
    bool same(const DrawList& list, std::string& where) override {
        std::vector<std::uint32_t> px[2];
        for (int i = 0; i < 2; ++i) {
            renderer_[i]->draw(list, w_, h_);
            SDL_RenderFlush(sdl_[i]);
            px[i].resize(std::size_t(w_) * h_);
            for (int y = 0; y < h_; ++y)
                std::memcpy(px[i].data() + std::size_t(y) * w_,
                            static_cast<const std::uint8_t*>(surface_[i]->pixels) +
                                std::size_t(y) * surface_[i]->pitch,
                            std::size_t(w_) * 4);
        }
        return same_pixels(px[0], px[1], w_, where);
    }
    std::size_t last_still() const override { return renderer_[1]->last_still(); }
    std::size_t last_patches() const override { return renderer_[1]->last_patches(); }
    std::size_t last_hidden() const override { return renderer_[1]->last_hidden(); }

private:
    int w_, h_;
    SDL_Surface* surface_[2] = {};
    SDL_Renderer* sdl_[2] = {};
    std::unique_ptr<sdl::Renderer> renderer_[2];
};

// On the renderer a window gets by default (a GPU's, or software GL), in a hidden window; only
// where there is a display.
class WindowPair : public Pair {
public:
    WindowPair(int w, int h, const Setup& setup) : w_(w), h_(h) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        video_ = true;
        if (std::strcmp(SDL_GetCurrentVideoDriver(), "dummy") == 0) return;
        win_ = SDL_CreateWindow("still", 0, 0, w, h, SDL_WINDOW_HIDDEN);
        if (win_) sdl_ = SDL_CreateRenderer(win_, -1, SDL_RENDERER_ACCELERATED);
        if (!sdl_) return;
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(sdl_, &ow, &oh);
        if (ow != w || oh != h) return;
        for (int i = 0; i < 2; ++i) {
            renderer_[i] = std::make_unique<sdl::Renderer>(sdl_, shared_sprites());
            setup(*renderer_[i], i);
        }
    }
    ~WindowPair() override {
        for (auto& r : renderer_) r.reset();
        if (sdl_) SDL_DestroyRenderer(sdl_);
        if (win_) SDL_DestroyWindow(win_);
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool ok() const override { return renderer_[0] && renderer_[1]; }
    bool same(const DrawList& list, std::string& where) override {
        std::vector<std::uint32_t> px[2];
        for (int i = 0; i < 2; ++i) {
            renderer_[i]->draw(list, w_, h_);
            px[i].resize(std::size_t(w_) * h_);
            SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_ARGB8888, px[i].data(), w_ * 4);
        }
        return same_pixels(px[0], px[1], w_, where);
    }
    std::size_t last_still() const override { return renderer_[1]->last_still(); }
    std::size_t last_patches() const override { return renderer_[1]->last_patches(); }
    std::size_t last_hidden() const override { return renderer_[1]->last_hidden(); }

private:
    int w_, h_;
    bool video_ = false;
    SDL_Window* win_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<sdl::Renderer> renderer_[2];
};

// Each in a hidden window of its own, the second presenting every frame and drawing its output
// over only where the picture changed, once it has found that its driver keeps what it
// presented (software GL does; where the driver does not, there is nothing to compare).
class KeptOutputPair : public Pair {
public:
    KeptOutputPair(int w, int h, const Setup& setup) : w_(w), h_(h) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        video_ = true;
        if (std::strcmp(SDL_GetCurrentVideoDriver(), "dummy") == 0) return;
        for (int i = 0; i < 2; ++i) {
            win_[i] = SDL_CreateWindow("kept", 0, 0, w, h, SDL_WINDOW_HIDDEN);
            if (win_[i]) sdl_[i] = SDL_CreateRenderer(win_[i], -1, SDL_RENDERER_ACCELERATED);
            if (!sdl_[i]) return;
            int ow = 0, oh = 0;
            SDL_GetRendererOutputSize(sdl_[i], &ow, &oh);
            if (ow != w || oh != h) return;
        }
        // Found as the window finds it: a few frames, each presented, once it has settled.
        for (std::uint64_t t :
             {std::uint64_t(0), sdl::KeptOutput::kSettleMs, kNow - 2, kNow - 1, kNow}) {
            kept_ = probe_.begin(sdl_[1], w, h, t);
            probe_.end(sdl_[1]);
            SDL_RenderPresent(sdl_[1]);
        }
        if (!kept_) return;
        for (int i = 0; i < 2; ++i) {
            renderer_[i] = std::make_unique<sdl::Renderer>(sdl_[i], shared_sprites());
            setup(*renderer_[i], i);
        }
    }
    ~KeptOutputPair() override {
        for (auto& r : renderer_) r.reset();
        for (int i = 0; i < 2; ++i) {
            if (sdl_[i]) SDL_DestroyRenderer(sdl_[i]);
            if (win_[i]) SDL_DestroyWindow(win_[i]);
        }
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool ok() const override { return renderer_[0] && renderer_[1]; }
    bool same(const DrawList& list, std::string& where) override {
        std::vector<std::uint32_t> px[2];
        // Its clock stands still: no trial again in the middle.
        renderer_[1]->set_output_kept(probe_.begin(sdl_[1], w_, h_, kNow));
        for (int i = 0; i < 2; ++i) {
            renderer_[i]->draw(list, w_, h_);
            px[i].resize(std::size_t(w_) * h_);
            SDL_RenderReadPixels(sdl_[i], nullptr, SDL_PIXELFORMAT_ARGB8888, px[i].data(), w_ * 4);
        }
        probe_.end(sdl_[1]);
        SDL_RenderPresent(sdl_[1]);
        return same_pixels(px[0], px[1], w_, where);
    }
    std::size_t last_still() const override { return renderer_[1]->last_still(); }
    std::size_t last_patches() const override { return renderer_[1]->last_patches(); }
    std::size_t last_hidden() const override { return renderer_[1]->last_hidden(); }
    bool last_partial() const override { return renderer_[1]->last_partial(); }

private:
    static constexpr std::uint64_t kNow = sdl::KeptOutput::kSettleMs + 3;
    int w_, h_;
    bool video_ = false, kept_ = false;
    SDL_Window* win_[2] = {};
    SDL_Renderer* sdl_[2] = {};
    sdl::KeptOutput probe_;
    std::unique_ptr<sdl::Renderer> renderer_[2];
};

using MakePair = std::function<std::unique_ptr<Pair>(int w, int h, const Setup& setup)>;

std::unique_ptr<Pair> software_pair(int w, int h, const Setup& setup) {
    return std::make_unique<SoftwarePair>(w, h, setup);
}

std::unique_ptr<Pair> window_pair(int w, int h, const Setup& setup) {
    return std::make_unique<WindowPair>(w, h, setup);
}

std::unique_ptr<Pair> kept_output_pair(int w, int h, const Setup& setup) {
    return std::make_unique<KeptOutputPair>(w, h, setup);
}

// The title at rest, then a run with the camera following the player. `patches`: the renderer
// patches moving things over what it keeps.
void expect_the_same_frames(const MakePair& make, bool patches, bool partial_output = false) {
    struct Size {
        int w, h;
    };
    // The window's own size (the port fills it, the zoomed title through the whole-pixel
    // target), and a wider one with bars at the sides.
    for (Size size : {Size{432, 768}, Size{520, 768}}) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        std::unique_ptr<Pair> pair = make(size.w, size.h, keeping_still);
        if (!pair->ok()) GTEST_SKIP() << "no such renderer here";
        Harness h;
        h.to_level();
        int kept = 0, patched = 0, whole = 0, partial = 0, frames = 0;
        auto check = [&] {
            std::string where;
            ASSERT_TRUE(pair->same(h.game().draw_list(), where))
                << "frame " << h.game().frame_number() << ", " << where;
            if (pair->last_still() > 0) ++kept;
            if (pair->last_patches() > 0) ++patched;
            if (pair->last_still() == h.game().draw_list().cmds.size()) ++whole;
            if (pair->last_partial()) ++partial;
            ++frames;
        };
        for (int i = 0; i < 80; ++i) {
            h.frame();
            check();
            if (::testing::Test::HasFatalFailure()) return;
        }
        h.press(20, 20);
        for (int i = 0; i < 80; ++i) {
            if (i % 30 == 0) h.tap();
            h.frame();
            check();
            if (::testing::Test::HasFatalFailure()) return;
        }
        // Most frames at rest copy their still part in; in play some do not.
        EXPECT_GT(kept, 60);
        EXPECT_LT(kept, frames);
        // In a window, the birds crossing the title's scenery are patched over its kept pixels,
        // and at rest the last frame's whole picture is kept, only what changed drawn again.
        if (patches) {
            EXPECT_GT(patched, 20);
            EXPECT_GT(whole, 40);
        }
        // Where the output keeps what was presented, those frames copy only what changed.
        if (partial_output) {
            EXPECT_GT(partial, 40);
        }
    }
}

TEST(KeepStill, DrawsTheSameFramesAsDrawingEverythingInSoftware) {
    expect_the_same_frames(software_pair, false);
}

TEST(KeepStill, DrawsTheSameFramesAsDrawingEverythingInAWindow) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The GL driver's own threads and its memory kept to the end are not this game's to check.
    GTEST_SKIP() << "a GL driver under a sanitizer";
#endif
    expect_the_same_frames(window_pair, true);
}

TEST(KeepStill, DrawsTheSameFramesOverTheLastPresentedOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a GL driver under a sanitizer";
#endif
    expect_the_same_frames(kept_output_pair, true, true);
}

// Over the kept picture of the title at rest, a bird that flies in or out is only drawn where it
// is or was, wherever in the list it comes or goes, with what else changed in the same frame:
// the same pixels as drawing everything.
TEST(KeepStill, DrawsOnlyWhereCommandsCameOrWent) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a GL driver under a sanitizer";
#endif
    std::unique_ptr<Pair> pair = window_pair(432, 768, keeping_still);
    if (!pair->ok()) GTEST_SKIP() << "no window renderer here";
    Harness h;
    h.to_level();
    std::string where;
    for (int i = 0; i < 30; ++i) {
        h.frame();
        ASSERT_TRUE(pair->same(h.game().draw_list(), where)) << where;
    }
    const DrawList base = h.game().draw_list();
    const int grass = shared_sprites()->find("S_Grass");
    std::size_t at = 0;
    for (std::size_t k = 0; k < base.cmds.size(); ++k)
        if (const auto* s = std::get_if<SpriteCmd>(&base.cmds[k]); s && s->sprite == grass) at = k;
    ASSERT_GT(at, 0u) << "the title's grass";
    SpriteCmd bird = std::get<SpriteCmd>(base.cmds[at]);
    bird.sprite = shared_sprites()->find("S_Bird");
    bird.y -= 40;
    auto inserted = [&](DrawList l, std::size_t k, int n) {
        for (int i = 0; i < n; ++i, bird.x += 9)
            l.cmds.insert(l.cmds.begin() + std::ptrdiff_t(k), DrawCmd{bird});
        return l;
    };
    auto erased = [](DrawList l, std::size_t k, std::size_t n) {
        l.cmds.erase(l.cmds.begin() + std::ptrdiff_t(k), l.cmds.begin() + std::ptrdiff_t(k + n));
        return l;
    };
    DrawList moved = inserted(base, at, 1);
    std::get<SpriteCmd>(moved.cmds[at + 1]).frame += 1;  // and the grass beside it sways
    const DrawList frames[] = {base,
                               inserted(base, at, 1),
                               base,
                               erased(base, at, 1),
                               inserted(base, base.cmds.size(), 2),
                               moved,
                               erased(moved, at, 2),
                               base};
    for (std::size_t f = 0; f < std::size(frames); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        ASSERT_TRUE(pair->same(frames[f], where)) << where;
        if (f > 0) {
            EXPECT_EQ(pair->last_still(), frames[f].cmds.size()) << "drawn whole";
        }
    }
}

// The title, a run and its game over, drawn whole and leaving out what is hidden, at the given
// sizes (`crisp`: through the window's target). `hides`: the renderer cuts the hidden layers
// short (on the software renderer, whose clipped blends differ, it leaves out only what is
// hidden whole, which this game's frames never are).
struct Size {
    int w, h;
    bool crisp;
};

void expect_the_same_without_the_hidden(const MakePair& make, std::initializer_list<Size> sizes,
                                        bool hides) {
    for (Size size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        std::unique_ptr<Pair> pair = make(size.w, size.h, [&](sdl::Renderer& r, int i) {
            r.set_crisp_scaling(size.crisp);
            r.set_skip_hidden(i == 1);
        });
        if (!pair->ok()) GTEST_SKIP() << "no such renderer here";
        Harness h;
        h.to_level();
        int hidden = 0;
        auto check = [&] {
            std::string where;
            ASSERT_TRUE(pair->same(h.game().draw_list(), where))
                << "frame " << h.game().frame_number() << ", " << where;
            if (pair->last_hidden() > 0) ++hidden;
        };
        for (int i = 0; i < 30; ++i) {
            h.frame();
            if (i % 3 == 0) check();
            if (::testing::Test::HasFatalFailure()) return;
        }
        h.gl().tips = 0;  // straight to the waves
        h.press(216, 420);
        bool over = false;
        for (int i = 0; i < 2000 && !over; ++i) {
            // A few jumps with the camera following, then an enemy sent at once, which the
            // fighter standing still meets.
            if (i < 120 && i % 30 == 0) h.tap();
            if (i == 150) h.key(Key::Q);
            h.frame();
            if (i % 6 == 0) check();
            if (::testing::Test::HasFatalFailure()) return;
            over = h.game().exists<O_Game_Over_UI>();
        }
        EXPECT_TRUE(over) << "no game over came";
        for (int i = 0; i < 30; ++i) {
            h.frame();
            if (i % 3 == 0) check();
            if (::testing::Test::HasFatalFailure()) return;
        }
        // The scenery's layers hide each other in nearly every frame.
        if (hides) {
            EXPECT_GT(hidden, 30);
        }
    }
}

TEST(SkipHidden, DrawsTheSameFramesAsDrawingEverythingInSoftware) {
    // As a screenshot is drawn.
    expect_the_same_without_the_hidden(software_pair, {{518, 922, false}}, false);
}

TEST(SkipHidden, DrawsTheSameFramesAsDrawingEverythingInAWindow) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a GL driver under a sanitizer";
#endif
    // The desktop window, and the page's canvas at the port's own pixels.
    expect_the_same_without_the_hidden(window_pair, {{432, 768, true}, {518, 922, true}}, true);
}

}  // namespace
}  // namespace gx::test
