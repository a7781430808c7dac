#pragma once
// Audio playback as the game sees it: sounds by number.
namespace gx {

class AudioOut {
public:
    virtual ~AudioOut() = default;
    // Starts a new voice of `sound`; a higher priority wins when voices run short.
    virtual void play(int sound, int priority, bool loop) = 0;
    virtual bool is_playing(int sound) = 0;
    virtual void stop_all() = 0;
    // Sets the volume of `sound` (every voice of it, now and later) to `volume` in [0, 1],
    // moving there linearly over `ms` milliseconds (0: at once). A new call replaces a running
    // fade.
    virtual void gain(int sound, double volume, double ms) = 0;
    // Simulated time passing; real devices keep their own clock and ignore it.
    virtual void advance(double /*ms*/) {}
    // While paused a device plays nothing and its sounds keep their place, to go on from there.
    virtual void set_paused(bool /*paused*/) {}
};

}  // namespace gx
