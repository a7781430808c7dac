#pragma once
// What an application adds around each game frame, the same for every backend (the window, the
// headless loop): input before it, timing and observers after it.
#include <functional>

namespace gx {

class Game;

struct LoopHooks {
    std::function<void(Game&)> before_frame;  // right before each game frame
    std::function<void(Game&)> after_frame;   // right after it, before the backend presents it
};

}  // namespace gx
