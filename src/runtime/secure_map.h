#pragma once
// The runtime's secure map file: a whole text-to-text map saved enciphered and authenticated,
// plus the few file operations the settings store needs. Names are plain file names inside
// the implementation's save area; they never reach the file system unchecked.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace gx {

using StringMap = std::map<std::string, std::string>;

class SecureMapFiles {
public:
    virtual ~SecureMapFiles() = default;
    // Replaces the file atomically; false when it could not be written (the old file stays).
    virtual bool save(std::string_view name, const StringMap& map) = 0;
    // The complete map, or nothing when the file is absent, damaged, altered or foreign.
    virtual std::optional<StringMap> load(std::string_view name) = 0;
    virtual bool exists(std::string_view name) = 0;
    // Deletes the file if present; true when it is gone afterwards.
    virtual bool remove(std::string_view name) = 0;
};

// SHA-1 (FIPS 180-4) of the bytes of `text`, as 40 lower-case hexadecimal digits.
std::string sha1_hex(std::string_view text);

}  // namespace gx
