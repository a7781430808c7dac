#include "runtime/web/web_audio.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "runtime/audio/sound_def.h"

namespace gx::web {

namespace {

// clang-format off
EM_JS(void, audio_create, (), { Module["webAudio"].create(); });
EM_JS(int, audio_running, (), { return Module["webAudio"].running() ? 1 : 0; });
EM_JS(int, audio_absent, (), { return Module["webAudio"].absent() ? 1 : 0; });
EM_JS(double, audio_queued, (), { return Module["webAudio"].queued(); });
EM_JS(void, audio_post, (const float* samples, int n), { Module["webAudio"].post(samples, n); });
EM_JS(void, audio_pause, (int paused), { Module["webAudio"].pause(!!paused); });
// clang-format on

// How far ahead of the device the mix runs: a few animation frames, more when frames come
// slowly, so that one late frame does not leave the device without samples.
constexpr double kMinLeadMs = 45;
constexpr double kMaxLeadMs = 250;

}  // namespace

void WebAudioOut::open() {
    audio_create();
}

void WebAudioOut::advance(double ms) {
    if (!audio_absent() || !(ms > 0)) return;
    pending_ms_ += ms;
    const double samples = std::floor(pending_ms_ * kSampleRate / 1000.0);
    pending_ms_ -= samples * 1000.0 / kSampleRate;
    mixer_.skip(static_cast<std::size_t>(samples));
}

void WebAudioOut::set_paused(bool paused) {
    audio_pause(paused ? 1 : 0);
}

void WebAudioOut::pump(double frame_ms) {
    if (!audio_running()) return;
    // Follows the frames' pace: quick to grow after a slow frame, slow to shrink.
    const double want = std::clamp(2.5 * frame_ms, kMinLeadMs, kMaxLeadMs);
    lead_ms_ = want > lead_ms_ ? want : lead_ms_ + (want - lead_ms_) * 0.02;
    const double lead = lead_ms_ * kSampleRate / 1000.0;
    const double missing = lead - audio_queued();
    if (missing < 128) return;
    const auto n = static_cast<std::size_t>(missing);
    buffer_.resize(n);
    mixer_.render(buffer_.data(), n);
    audio_post(buffer_.data(), static_cast<int>(n));
}

}  // namespace gx::web
