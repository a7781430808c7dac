#include "runtime/headless/headless_loop.h"

#include <optional>

namespace gx::headless {

void run(Game& game, const LoopHooks& hooks, std::uint64_t frames) {
    while (game.frame_number() < frames && !game.quit_requested()) {
        if (hooks.before_frame) hooks.before_frame(game);
        game.frame();
        if (hooks.after_frame) hooks.after_frame(game);
    }
}

}  // namespace gx::headless
