#pragma once
// The game controller: one per game scene, created first by the scene's layout. It owns the
// run's globals, the clocks, the start tap, the frame-rate ramp and the developer keys.
#include "runtime/game.h"

namespace gx {

class O_Computer : public Entity {
public:
    GX_KIND(O_Computer, 3);

    double ramp = 0;  // frames since the last frame-rate raise (or the scene start)

    void on_create(Game& g) override;
    void on_step(Game& g) override;
    // The score and the developers' overlay.
    void on_draw(Game& g) override;
    void trace_fields(FieldSink& out) const override { out.field("ramp", ramp); }

private:
    void developer_keys(Game& g);
    void take_tap(Game& g);
};

class ocam_camera;
// The game's part of the camera rig's update: the title close up at 70 % of the port, widened to
// the whole port over 40 frames from the start tap on.
void camera_zoom(Game& g, ocam_camera& camera);

// Developer key R: forget every statistic and option, then start the scene again.
void developer_reset(Game& g);
// Developer key S: the screen into Screeens/Screen_<first free n>.png under the working folder.
// Returns the path written.
std::string developer_screenshot(Game& g);

}  // namespace gx
