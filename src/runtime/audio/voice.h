#pragma once
// One voice of a sound: an event played on its patch, sample by sample.
#include <cstddef>

#include "runtime/audio/sound_def.h"

namespace gx::dsp {

// How long the note is held: the event's own gate, else the amp curve or the attack and decay.
double natural_gate(const PatchDef& p, const EventDef& e);
// How long it sounds, release included.
double natural_length(const PatchDef& p, const EventDef& e);

// Renders `n` samples of one event into `out` (overwritten). `gate` may be infinite for layers
// that run under a whole loop.
void render_event(const PatchDef& p, const EventDef& e, double gate, std::size_t n, float* out);

}  // namespace gx::dsp
