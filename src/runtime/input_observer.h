#pragma once
// Sees everything a game takes from outside, as the frame takes it, and every scene start: what a
// recording of a run needs to replay it (the input of each frame, the advertising services' load
// events, the answers to prompts).
#include <vector>

#include "runtime/services.h"

namespace gx {

class Game;

class InputObserver {
public:
    virtual ~InputObserver() = default;
    // A scene starts: its entities are gone, its view and frame rate set, and its layout is about
    // to be created. The state it starts from is what the last scene left.
    virtual void scene_starting(Game&) {}
    // A frame begins: the input it will read stands in Game::input().
    virtual void frame_starting(Game&) {}
    // The load events the frame hands to the entities, right after frame_starting.
    virtual void ad_events_taken(Game&, const std::vector<AdEvent>&) {}
    // A modal prompt asked during the frame got this answer (the default when cancelled).
    virtual void prompt_answered(Game&, double /*answer*/) {}
    // The frame has run, after Game::on_frame_drawn, before any scene change it asked for.
    virtual void frame_ended(Game&) {}
};

}  // namespace gx
