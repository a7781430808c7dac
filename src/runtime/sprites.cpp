#include "runtime/sprites.h"

#include <algorithm>
#include <cstring>

namespace gx {

// Both walk raw bytes: the browser's build calls no function per pixel, and the art is packed
// and unpacked while the player waits for the first picture.
std::vector<std::uint8_t> pack_numbers(std::span<const std::uint8_t> numbers) {
    const std::size_t n = numbers.size();
    const std::uint8_t* in = numbers.data();
    // Only three or more alike make a run, so every run saves a byte and the packing is at most
    // a control byte for every 128 numbers larger than they are, and one more.
    std::vector<std::uint8_t> out(n + n / 128 + 1);
    std::uint8_t* o = out.data();
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 129 && in[i + run] == in[i]) ++run;
        if (run >= 3) {
            *o++ = static_cast<std::uint8_t>(run + 126);
            *o++ = in[i];
            i += run;
            continue;
        }
        // As they are, up to the next three alike.
        std::size_t lit = 1;
        while (
            i + lit < n && lit < 128 &&
            !(i + lit + 2 < n && in[i + lit] == in[i + lit + 1] && in[i + lit] == in[i + lit + 2]))
            ++lit;
        *o++ = static_cast<std::uint8_t>(lit - 1);
        std::memcpy(o, in + i, lit);
        o += lit;
        i += lit;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    out.shrink_to_fit();
    return out;
}

bool unpack_numbers(std::span<const std::uint8_t> packed, std::size_t count,
                    std::vector<std::uint8_t>& out) {
    out.resize(count);
    const std::uint8_t* in = packed.data();
    const std::size_t size = packed.size();
    std::uint8_t* o = out.data();
    std::size_t done = 0;
    for (std::size_t i = 0; i < size;) {
        const std::uint8_t c = in[i++];
        if (c < 128) {
            const std::size_t lit = std::size_t{c} + 1;
            if (lit > size - i || lit > count - done) {
                out.resize(done);
                return false;
            }
            std::memcpy(o + done, in + i, lit);
            i += lit;
            done += lit;
        } else {
            const std::size_t run = std::size_t{c} - 126;
            if (i == size || run > count - done) {
                out.resize(done);
                return false;
            }
            std::memset(o + done, in[i++], run);
            done += run;
        }
    }
    out.resize(done);
    return done == count;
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
