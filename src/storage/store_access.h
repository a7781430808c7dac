#pragma once
// The settings store as a handler sees it: this game's store state, files and log.
#include "build_config.h"
#include "runtime/game.h"
#include "storage/settings_store.h"

namespace gx {

inline SiniContext store(Game& g) {
    return SiniContext{g.state<SiniState>(), *g.services().files, g.log(), build::store_mixin};
}

inline constexpr const char* kSettingsFile = "settings";

}  // namespace gx
