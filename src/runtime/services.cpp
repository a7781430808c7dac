/*
 * Converts Platform values to lower-case names with a switch, and names back to values with a
 * table.
 */
#include "runtime/services.h"

namespace gx {

const char* platform_name(Platform p) {
    switch (p) {
        case Platform::windows:
            return "windows";
        case Platform::linux:
            return "linux";
        case Platform::macos:
            return "macos";
        case Platform::android:
            return "android";
        case Platform::ios:
            return "ios";
        case Platform::winphone:
            return "winphone";
        case Platform::other:
            return "other";
    }
    // Reached only by a value outside the enumeration.
    return "other";
}

bool platform_from_name(const std::string& name, Platform& out) {
    // `other` has no row, so "other" does not convert back: like any unknown name it returns false
    // and leaves `out` untouched.
    static const std::pair<const char*, Platform> names[] = {
        {"windows", Platform::windows}, {"linux", Platform::linux},
        {"macos", Platform::macos},     {"android", Platform::android},
        {"ios", Platform::ios},         {"winphone", Platform::winphone}};
    for (const auto& [n, p] : names) {
        if (name == n) {
            out = p;
            return true;
        }
    }
    return false;
}

}  // namespace gx
