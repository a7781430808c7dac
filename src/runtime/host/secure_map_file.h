#pragma once
// Secure map files on disk (one enciphered, authenticated file per map) and in memory.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/secure_map.h"

namespace gx {

using FileKey = std::array<std::uint8_t, 32>;

// True for a name that can only mean one file inside the save folder: not empty, not "." or
// "..", and free of path separators and NUL.
bool is_plain_file_name(std::string_view name);

// The AES-256 key from 64 hexadecimal digits (either case); nothing for any other text.
std::optional<FileKey> file_key_from_hex(std::string_view hex);

// An application's save folder: $XDG_DATA_HOME/<app>, else ~/.local/share/<app>, else
// ./<app>-data when HOME is unset.
std::filesystem::path default_save_dir(std::string_view app);

// Each map is the file dir/<name>:
//   "GXSM" | version 1 | 12-byte random nonce | AES-256-GCM(entries) | 16-byte tag
// The magic and version are authenticated too. Entries are a little-endian u32 count, then per
// entry a u32 length and the key's bytes, a u32 length and the value's bytes.
// One save at a time; reads, exists and removes may run beside it on other threads.
class DirectorySecureMapFiles : public SecureMapFiles {
public:
    // With `remember_maps`, the map of each file last read or saved stays in memory, and a read
    // of a file that is still that same file (the same inode, size and change times) takes the
    // map from there instead of reading and deciphering it again; a file another program put in
    // its place is read. For the game's own saves: a change in place that keeps the size within
    // one tick of the system's file clock (a few milliseconds) would go unseen.
    DirectorySecureMapFiles(std::filesystem::path dir, FileKey key, bool remember_maps = false);
    ~DirectorySecureMapFiles() override;

    bool save(std::string_view name, const StringMap& map) override;
    std::optional<StringMap> load(std::string_view name) override;
    bool exists(std::string_view name) override;
    bool remove(std::string_view name) override;
    // Also clears away the temporary files of saves that were cut short (with remember_maps,
    // a save does too, and a read that takes a remembered map does not).
    MapRead read(std::string_view name) override;
    std::string save_error() const override { return save_error_; }

    const std::filesystem::path& dir() const { return dir_; }

    // What tells one version of a file from another without reading it.
    struct FileStamp {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modified_s = 0, modified_ns = 0, changed_s = 0, changed_ns = 0;
        bool operator==(const FileStamp&) const = default;
    };

protected:
    // The last step of a save: moves the finished temporary file over the map's file.
    virtual bool replace_file(const std::filesystem::path& temp,
                              const std::filesystem::path& target);

private:
    struct Remembered {
        FileStamp stamp;
        StringMap map;
    };
    void remember(std::string_view name, const FileStamp& stamp, const StringMap& map);
    void forget(std::string_view name);

    std::filesystem::path dir_;
    FileKey key_;
    std::string save_error_;
    // Between creating a temporary file and locking it, and around clearing stale ones.
    std::mutex temp_mutex_;
    const bool remember_maps_;
    std::mutex remembered_mutex_;
    std::map<std::string, Remembered, std::less<>> remembered_;
};

// Keeps "files" in memory, for tests and scenario runs. Names are checked like on disk.
class MemorySecureMapFiles : public SecureMapFiles {
public:
    bool save(std::string_view name, const StringMap& map) override;
    std::optional<StringMap> load(std::string_view name) override;
    bool exists(std::string_view name) override;
    bool remove(std::string_view name) override;

    MapRead read(std::string_view name) override;
    std::string save_error() const override { return fail_saves_with; }

    // A file that exists but cannot be loaded, as a damaged or foreign file would.
    void plant_damaged(std::string_view name);
    // A file that exists but cannot even be opened; `reason` is what the system would say.
    void plant_unreadable(std::string_view name, std::string reason = "Permission denied");
    // While not empty, every save fails with this reason and changes nothing.
    std::string fail_saves_with;
    // The map last saved under `name`; null when absent or damaged.
    const StringMap* saved(std::string_view name) const;
    int save_count() const { return save_count_; }

private:
    // nullopt marks a damaged file.
    std::map<std::string, std::optional<StringMap>, std::less<>> files_;
    std::map<std::string, std::string, std::less<>> unreadable_;
    int save_count_ = 0;
};

}  // namespace gx
