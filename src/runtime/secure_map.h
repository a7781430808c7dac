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

// What reading a map file found. Only a file that was read and failed its check is damaged;
// one that could not be opened or read at all (no permission, a folder in its place, an I/O
// error) is unreadable, and may well hold a good map that nobody should save over.
struct MapRead {
    enum class State { absent, loaded, unreadable, damaged };
    State state = State::absent;
    std::optional<StringMap> map;  // with loaded
    std::string reason;            // with unreadable: what the system said
};

class SecureMapFiles {
public:
    virtual ~SecureMapFiles() = default;
    // Replaces the file atomically; false when it could not be written (the old file stays),
    // and then save_error() says why.
    virtual bool save(std::string_view name, const StringMap& map) = 0;
    // The complete map, or nothing when the file is absent, unreadable, damaged, altered or
    // foreign.
    virtual std::optional<StringMap> load(std::string_view name) = 0;
    virtual bool exists(std::string_view name) = 0;
    // Deletes the file if present; true when it is gone afterwards.
    virtual bool remove(std::string_view name) = 0;

    // load() with the reason when there is no map. Implementations that cannot tell an
    // unreadable file from a damaged one call every present file without a map damaged.
    virtual MapRead read(std::string_view name) {
        MapRead r;
        if (!exists(name)) return r;
        r.map = load(name);
        r.state = r.map ? MapRead::State::loaded : MapRead::State::damaged;
        return r;
    }
    // Why the last save() or flush() failed, in words for the log.
    virtual std::string save_error() const { return "the file could not be written"; }
    // Waits until every save of `name` made so far is on disk or has failed; false when its
    // last write failed. A service that writes inside save() has said so there already.
    virtual bool flush(std::string_view /*name*/) { return true; }
};

// SHA-1 (FIPS 180-4) of the bytes of `text`, as 40 lower-case hexadecimal digits.
std::string sha1_hex(std::string_view text);

}  // namespace gx
