/*
 * Keeps kinds in a vector indexed by their own number, so finding by number is a bounds check and
 * finding by name is a scan.
 */
#include "runtime/kind_registry.h"

namespace gx {

void KindRegistry::add_info(KindInfo info) {
    auto n = static_cast<std::size_t>(info.number);
    // Adding kind 5 to an empty registry makes six slots, 0 to 4 empty; growing may invalidate
    // pointers find returned.
    if (by_number_.size() <= n) by_number_.resize(n + 1);
    by_number_[n] = std::move(info);
}

const KindInfo* KindRegistry::find(int number) const {
    if (number < 0 || static_cast<std::size_t>(number) >= by_number_.size()) return nullptr;
    const auto& slot = by_number_[static_cast<std::size_t>(number)];
    return slot ? &*slot : nullptr;
}

const KindInfo* KindRegistry::find(std::string_view name) const {
    for (const auto& slot : by_number_)
        if (slot && slot->name == name) return &*slot;
    return nullptr;
}

const std::string& KindRegistry::name(int number) const {
    static const std::string unknown = "?";
    const KindInfo* info = find(number);
    return info ? info->name : unknown;
}

}  // namespace gx
