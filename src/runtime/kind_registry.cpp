/*
 * Keeps kinds in a vector indexed by their number, with empty slots for numbers no kind uses.
 * Adding checks the number and then the name through the two find overloads before it stores, so a
 * refused kind leaves the registry unchanged. Finding by number is a direct index, while finding
 * by name scans the slots.
 */
#include "runtime/kind_registry.h"

#include <stdexcept>

namespace gx {

void KindRegistry::add_info(KindInfo info) {
    if (info.number < 0)
        throw std::logic_error("kind " + info.name + " has the number " +
                               std::to_string(info.number) + "; kind numbers are 0 or more");
    if (const KindInfo* taken = find(info.number))
        throw std::logic_error("kind number " + std::to_string(info.number) +
                               " is taken twice: by " + taken->name + " and by " + info.name);
    if (const KindInfo* taken = find(info.name))
        throw std::logic_error("kind name " + info.name + " is taken twice: by number " +
                               std::to_string(taken->number) + " and by number " +
                               std::to_string(info.number));
    auto n = static_cast<std::size_t>(info.number);
    // Number 5 added to an empty registry makes six slots, 0 to 4 empty. Growth can move the
    // slots, so a pointer or name reference taken earlier may dangle.
    if (by_number_.size() <= n) by_number_.resize(n + 1);
    by_number_[n] = std::move(info);
}

void KindRegistry::stand_in_info(KindInfo info) {
    if (info.number < 0 || static_cast<std::size_t>(info.number) >= by_number_.size() ||
        !by_number_[static_cast<std::size_t>(info.number)])
        throw std::logic_error(info.name + " stands in for kind number " +
                               std::to_string(info.number) + ", which no kind has");
    auto& slot = by_number_[static_cast<std::size_t>(info.number)];
    slot->make = std::move(info.make);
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
