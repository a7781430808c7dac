#pragma once
// What the rig's entity and its operations share; not for the rest of the game.
#include <climits>

#include "scenery/camera.h"

namespace gx::ocam_detail {

inline ocam_camera* cam(Game& g, EntityId id) {
    return g.get<ocam_camera>(id);
}

// The runtime has one view, view 0; a camera bound to any other drives nothing.
inline ViewRect* view_of(Game& g, double view) {
    return view == 0 ? &g.view() : nullptr;
}

// The entity a target reads its position from: the entity itself, or the first of the kind.
inline Entity* target_first(Game& g, OcamTarget t) {
    if (t < 0) return nullptr;
    if (Entity* e = g.find(static_cast<EntityId>(t))) return e;
    if (t <= INT_MAX) return g.first_of(static_cast<int>(t));
    return nullptr;
}

}  // namespace gx::ocam_detail
