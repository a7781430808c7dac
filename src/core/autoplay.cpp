#include "core/autoplay.h"

#include "core/scenes.h"

namespace gx {

void Autoplay::before_frame(Game& g) {
    if (g.scene().name != kSceneLevel) return;
    // Let the title settle for a moment, as a person would, then start.
    if (g.gl.Tap_To_Start == 0) {
        if (++waited_ > 45) {
            waited_ = 0;
            g.input().move_to(g.view().x + g.view().w / 2, g.view().y + g.view().h * 0.6);
            g.input().tap();
        }
    }
}

}  // namespace gx
