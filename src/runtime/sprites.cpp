/*
 * Keeps sprites in a vector by number, with a map from name to number beside it.
 */
#include "runtime/sprites.h"

namespace gx {

int SpriteRegistry::add(Sprite sprite) {
    auto found = by_name_.find(sprite.name);
    if (found != by_name_.end()) {
        // Replacing in place keeps numbers already handed out valid.
        sprites_[static_cast<std::size_t>(found->second)] = std::move(sprite);
        return found->second;
    }
    int index = size();
    by_name_.emplace(sprite.name, index);
    sprites_.push_back(std::move(sprite));
    return index;
}

int SpriteRegistry::find(std::string_view name) const {
    auto found = by_name_.find(std::string(name));
    return found == by_name_.end() ? -1 : found->second;
}

}  // namespace gx
