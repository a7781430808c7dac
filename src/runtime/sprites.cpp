#include "runtime/sprites.h"

#include <algorithm>

namespace gx {

std::vector<std::uint8_t> pack_numbers(std::span<const std::uint8_t> numbers) {
    std::vector<std::uint8_t> out;
    const std::size_t n = numbers.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 129 && numbers[i + run] == numbers[i]) ++run;
        if (run >= 2) {
            out.push_back(static_cast<std::uint8_t>(run + 126));
            out.push_back(numbers[i]);
            i += run;
            continue;
        }
        // As they are, up to the next pair of equals.
        std::size_t lit = 1;
        while (i + lit < n && lit < 128 &&
               !(i + lit + 1 < n && numbers[i + lit] == numbers[i + lit + 1]))
            ++lit;
        out.push_back(static_cast<std::uint8_t>(lit - 1));
        out.insert(out.end(), numbers.begin() + static_cast<std::ptrdiff_t>(i),
                   numbers.begin() + static_cast<std::ptrdiff_t>(i + lit));
        i += lit;
    }
    out.shrink_to_fit();
    return out;
}

bool unpack_numbers(std::span<const std::uint8_t> packed, std::size_t count,
                    std::vector<std::uint8_t>& out) {
    out.clear();
    out.reserve(count);
    for (std::size_t i = 0; i < packed.size();) {
        const std::uint8_t c = packed[i++];
        if (c < 128) {
            const std::size_t lit = std::size_t{c} + 1;
            if (lit > packed.size() - i || lit > count - out.size()) return false;
            out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(i),
                       packed.begin() + static_cast<std::ptrdiff_t>(i + lit));
            i += lit;
        } else {
            const std::size_t run = std::size_t{c} - 126;
            if (i == packed.size() || run > count - out.size()) return false;
            out.insert(out.end(), run, packed[i++]);
        }
    }
    return out.size() == count;
}

bool Image::numbers(std::vector<std::uint8_t>& out) const {
    if (!colours || !packed) {
        out.clear();
        return false;
    }
    return unpack_numbers(*packed, count, out);
}

Pixels Image::pixels() const {
    Pixels p{w, h, scale, {}};
    std::vector<std::uint8_t> nums;
    if (numbers(nums)) {
        p.rgba.reserve(nums.size());
        for (std::uint8_t v : nums) p.rgba.push_back(v < colours->size() ? (*colours)[v] : 0u);
    } else if (!colours) {
        p.rgba = rgba;
    }
    // Whole, even for a frame made wrong: a reader never steps past its end.
    p.rgba.resize(static_cast<std::size_t>(std::max(stored_w(), 0)) * std::max(stored_h(), 0), 0);
    return p;
}

int SpriteRegistry::add(Sprite sprite) {
    auto found = by_name_.find(sprite.name);
    if (found != by_name_.end()) {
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
