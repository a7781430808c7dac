// The desktop audio device. Only SDL's own drivers are used: a bogus name (no device at all)
// and "dummy" (a device that plays to nowhere), so the tests run the same on CI as here.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "runtime/sdl/sdl_audio.h"

namespace {

class ScopedAudioDriver {
public:
    explicit ScopedAudioDriver(const char* driver) {
        if (const char* old = SDL_getenv("SDL_AUDIODRIVER")) saved_ = old, had_ = true;
        SDL_setenv("SDL_AUDIODRIVER", driver, 1);
    }
    ~ScopedAudioDriver() {
        if (had_)
            SDL_setenv("SDL_AUDIODRIVER", saved_.c_str(), 1);
        else
            SDL_setenv("SDL_AUDIODRIVER", "", 1);
    }

private:
    std::string saved_;
    bool had_ = false;
};

std::shared_ptr<const gx::SoundBank> small_bank() {
    auto bank = std::make_shared<gx::SoundBank>();
    gx::Sound s;
    s.number = 10;
    s.samples.assign(441, 0.1f);  // 10 ms
    bank->add(s);
    gx::Sound loop;
    loop.number = 0;
    loop.loop = true;
    loop.samples.assign(441, 0.05f);
    bank->add(loop);
    return bank;
}

TEST(SdlAudioOut, WithoutADeviceTheGameGoesOnSilentlyWithOneLogLine) {
    ScopedAudioDriver driver("no_such_driver");
    gx::RecordingLog log;
    gx::SdlAudioOut out(small_bank(), log);
    EXPECT_FALSE(out.has_device());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("audio"), std::string::npos);

    out.play(0, 10, true);
    out.play(10, 10, false);
    out.gain(10, 0.5, 100);
    EXPECT_TRUE(out.is_playing(0));
    EXPECT_TRUE(out.is_playing(10));
    // Simulated time still runs the mixer: the 10 ms one-shot ends, the loop goes on.
    out.advance(4.0);
    out.advance(4.0);
    EXPECT_TRUE(out.is_playing(10));
    out.advance(4.0);
    EXPECT_FALSE(out.is_playing(10));
    EXPECT_TRUE(out.is_playing(0));
    out.stop_all();
    EXPECT_FALSE(out.is_playing(0));
    EXPECT_EQ(log.lines.size(), 1u) << "nothing more is logged while silent";
}

TEST(SdlAudioOut, PlaysThroughARealSdlDevice) {
    ScopedAudioDriver driver("dummy");
    gx::RecordingLog log;
    gx::SdlAudioOut out(small_bank(), log);
    ASSERT_TRUE(out.has_device()) << (log.lines.empty() ? "" : log.lines[0]);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "audio must not start video";
    out.play(0, 10, true);
    EXPECT_TRUE(out.is_playing(0));
    out.advance(1000);  // the device keeps its own clock
    EXPECT_TRUE(out.is_playing(0));
    out.stop_all();
    EXPECT_FALSE(out.is_playing(0));
}

// A window opens the device after its first picture: until then the game runs as without one
// (simulated time ends its one-shots), and a pause asked for meanwhile holds once it is open.
TEST(SdlAudioOut, ADeviceOpenedLaterTakesOverFromSimulatedTime) {
    ScopedAudioDriver driver("dummy");
    gx::RecordingLog log;
    gx::SdlAudioOut out(small_bank(), log, false);
    EXPECT_FALSE(out.has_device());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "nothing opened before open()";
    out.play(10, 10, false);
    out.advance(12.0);
    EXPECT_FALSE(out.is_playing(10));
    out.play(0, 10, true);
    out.set_paused(true);
    out.open();
    ASSERT_TRUE(out.has_device()) << (log.lines.empty() ? "" : log.lines[0]);
    EXPECT_FALSE(out.device_playing());
    out.open();  // once only
    EXPECT_TRUE(log.lines.empty());
    out.advance(1000);  // the device's clock now
    EXPECT_TRUE(out.is_playing(0));
    out.set_paused(false);
    EXPECT_TRUE(out.device_playing());
}

}  // namespace
