/*
 * Keeps string maps under plain names, either as enciphered files in one folder or in memory. A
 * save serializes the map, seals it, writes it to a locked temporary file, syncs that and renames
 * it over the target, so a reader meets the old file or the new one. A read goes the other way and
 * tells absent, unreadable, damaged and loaded apart. With remember_maps_ set, the last map of
 * each name is kept with its file's stamp and returned without deciphering while the stamp
 * matches. temp_mutex_ covers the temporary files and remembered_mutex_ the kept maps.
 */
#include "runtime/host/secure_map_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#include "runtime/host/file_cipher.h"

namespace gx {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[4] = {'G', 'X', 'S', 'M'};
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderSize = sizeof(kMagic) + 1;
constexpr std::size_t kNonceSize = cipher::kNonceSize;
constexpr std::size_t kTagSize = cipher::kTagSize;
// What a sealed file holds beyond its plain text, and so the size of the smallest one that can be
// opened.
constexpr std::size_t kOverhead = kHeaderSize + kNonceSize + kTagSize;
// Far above anything the game keeps; stops a stray huge file from being read into memory.
constexpr std::uintmax_t kMaxFileSize = 16u * 1024u * 1024u;

using Bytes = std::vector<std::uint8_t>;

std::string hex_lower(const unsigned char* data, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0x0f]);
    }
    return out;
}

// Lowest byte first whatever the machine's own order, so 258 is written as 2, 1, 0, 0.
void put_u32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool put_text(Bytes& out, const std::string& text) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return true;
}

// The count comes first, then each key and value with its length in front: a map of "a" to "1"
// takes 4 + 5 + 5 = 14 bytes.
std::optional<Bytes> serialize(const StringMap& map) {
    if (map.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    Bytes out;
    put_u32(out, static_cast<std::uint32_t>(map.size()));
    for (const auto& [key, value] : map) {
        if (!put_text(out, key) || !put_text(out, value)) return std::nullopt;
    }
    return out;
}

// Walks the bytes with a bounds check before each step. pos_ never passes the size, so the
// subtractions cannot wrap. It holds a reference, so the data must outlive it.
class Reader {
public:
    explicit Reader(const Bytes& data) : data_(data) {}
    bool u32(std::uint32_t& v) {
        if (data_.size() - pos_ < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(data_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return true;
    }
    bool text(std::string& out) {
        std::uint32_t size = 0;
        // Comparing with what is left, rather than adding the size to pos_, keeps a huge length
        // from overflowing. A failure here may leave pos_ past the length, so callers give up at
        // the first false.
        if (!u32(size) || data_.size() - pos_ < size) return false;
        out.assign(reinterpret_cast<const char*>(data_.data() + pos_), size);
        pos_ += size;
        return true;
    }
    bool done() const { return pos_ == data_.size(); }

private:
    const Bytes& data_;
    std::size_t pos_ = 0;
};

std::optional<StringMap> deserialize(const Bytes& data) {
    Reader in(data);
    std::uint32_t count = 0;
    if (!in.u32(count)) return std::nullopt;
    StringMap map;
    // The count is not used to reserve memory; one that is too large simply runs out of data and
    // fails.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string key, value;
        if (!in.text(key) || !in.text(value)) return std::nullopt;
        // serialize writes a key once, so a repeated key means that these bytes did not come from
        // it.
        if (!map.emplace(std::move(key), std::move(value)).second) return std::nullopt;
    }
    if (!in.done()) return std::nullopt;
    return map;
}

// Lays out magic, version, nonce, body and tag in one buffer, and the cipher writes the last two
// in place. The nonce is drawn afresh for each call, so saving the same map twice does not reuse
// one under the same key.
std::optional<Bytes> seal(const FileKey& key, const Bytes& plain) {
    Bytes out(kHeaderSize + kNonceSize + plain.size() + kTagSize);
    std::memcpy(out.data(), kMagic, sizeof(kMagic));
    out[sizeof(kMagic)] = kVersion;
    std::uint8_t* nonce = out.data() + kHeaderSize;
    if (!cipher::random_bytes(nonce, kNonceSize)) return std::nullopt;
    std::uint8_t* body = nonce + kNonceSize;
    if (!cipher::seal(key, nonce, out.data(), kHeaderSize, plain.data(), plain.size(), body,
                      body + plain.size())) {
        return std::nullopt;
    }
    return out;
}

std::optional<Bytes> open_sealed(const FileKey& key, const Bytes& file) {
    // This has to come first: the body size below is found by subtracting kOverhead, which would
    // wrap on a shorter file.
    if (file.size() < kOverhead) return std::nullopt;
    if (std::memcmp(file.data(), kMagic, sizeof(kMagic)) != 0) return std::nullopt;
    if (file[sizeof(kMagic)] != kVersion) return std::nullopt;
    const std::uint8_t* nonce = file.data() + kHeaderSize;
    const std::uint8_t* body = nonce + kNonceSize;
    const std::size_t body_size = file.size() - kOverhead;
    Bytes plain(body_size);
    if (!cipher::open(key, nonce, file.data(), kHeaderSize, body, body_size, body + body_size,
                      plain.data())) {
        return std::nullopt;
    }
    return plain;
}

using FileStamp = DirectorySecureMapFiles::FileStamp;

// The change time is part of the stamp because a program can set the modification time back but
// not this one. The inode tells apart two files that were put under the same name.
FileStamp stamp_of(const struct stat& st) {
    FileStamp s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.modified_s = st.st_mtim.tv_sec;
    s.modified_ns = st.st_mtim.tv_nsec;
    s.changed_s = st.st_ctim.tv_sec;
    s.changed_ns = st.st_ctim.tv_nsec;
    return s;
}

// A default one means that there was no file, which is what read_file returns for ENOENT.
struct FileRead {
    MapRead::State state = MapRead::State::absent;
    Bytes data;
    std::string reason;
    FileStamp stamp;  // with loaded: the file the bytes came from
};

FileRead unreadable(std::string reason) {
    return {MapRead::State::unreadable, {}, std::move(reason), {}};
}

// Closes the descriptor on every way out of the scope; it must not be copied, or the same number
// would be closed twice.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The file's bytes, telling a file that cannot be read apart from one that can: only bytes
// that were read can be damaged.
FileRead read_file(const fs::path& path) {
    // Non-blocking, so that a pipe in the file's place cannot stall the game.
    Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (in.fd < 0) {
        // Only a missing file, or a missing folder, counts as absent. A refusal such as a lack of
        // permission is reported with its reason, so that the caller can tell it from a first
        // launch.
        if (errno == ENOENT) return {};
        return unreadable(std::strerror(errno));
    }
    struct stat st {};
    // Asks about the open descriptor and not the path, so the checks, the stamp and the bytes
    // belong to one file even if a save renames another into place meanwhile.
    if (::fstat(in.fd, &st) != 0) return unreadable(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return unreadable(std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) return unreadable("not a regular file");
    // Far bigger than anything the game writes: it cannot be a map of ours.
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileSize)
        return {MapRead::State::damaged, {}, {}, {}};
    FileRead r;
    r.stamp = stamp_of(st);
    r.data.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    // For a file measured at 100 bytes the buffer fills, grows to 101 and the next read gives 0,
    // which ends the loop with done at 100. A 101st byte means the file grew, and an end before
    // 100 that it shrank; both count as damaged.
    for (;;) {
        // One byte more than measured, to see a file that grew while being read.
        if (done == r.data.size()) r.data.push_back(0);
        const ssize_t n = ::read(in.fd, r.data.data() + done, r.data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return unreadable(std::strerror(errno));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
        if (done > static_cast<std::size_t>(st.st_size))
            return {MapRead::State::damaged, {}, {}, {}};
    }
    r.data.resize(done);
    r.state = done == static_cast<std::size_t>(st.st_size) ? MapRead::State::loaded
                                                           : MapRead::State::damaged;
    return r;
}

// The prefix and suffix take 10 characters, so at least one must stand between them; save() puts
// 16 hex digits there.
bool is_temp_name(const std::string& name) {
    return name.size() > 10 && name.rfind(".gxsm-", 0) == 0 &&
           name.compare(name.size() - 4, 4, ".tmp") == 0;
}

// Removes the temporary files of saves that died half-way (a kill, a power cut). A save in
// progress holds a lock on its temporary file, so one that can be locked has no writer left.
void remove_stale_temps(const fs::path& dir) {
    std::error_code ec;
    // The error_code forms do not throw: a folder that is missing or cannot be listed just ends
    // the sweep.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path path = it->path();
        if (!is_temp_name(path.filename().string())) continue;
        Fd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
        // A lock belongs to one opening of the file, so this also fails against a save in this
        // same process. The descriptor stays open, and the lock held, until the file has been
        // unlinked.
        if (fd.fd < 0 || ::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) continue;
        ::unlink(path.c_str());
    }
}

// A write may take fewer bytes than it was given, so it goes on from where the last one stopped.
bool write_all(int fd, const Bytes& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// So that the rename itself survives a power cut; not every file system allows it.
void sync_dir(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::string sha1_hex(std::string_view text) {
    return cipher::sha1_hex(text);
}

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The length is given because the third character is a NUL, which would otherwise end the
    // text. With separators and the dot names refused, a name joined to the folder stays directly
    // inside it.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<FileKey> file_key_from_hex(std::string_view hex) {
    // Two digits make a byte, the high half first and in either case: "a5" becomes 10 * 16 + 5 =
    // 165.
    if (hex.size() != 64) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    FileKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int hi = nibble(hex[2 * i]);
        const int lo = nibble(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        key[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return key;
}

// Tries XDG_DATA_HOME, then HOME, then a folder under the working one; an empty variable is
// treated like an unset one.
fs::path default_save_dir(std::string_view app) {
    // Relative values are invalid for XDG and would move the saves with the working folder.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / app;
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".local" / "share" / app;
    return fs::path(".") / (std::string(app) + "-data");
}

DirectorySecureMapFiles::DirectorySecureMapFiles(fs::path dir, FileKey key, bool remember_maps)
    : dir_(std::move(dir)), key_(key), remember_maps_(remember_maps) {}

DirectorySecureMapFiles::~DirectorySecureMapFiles() {
    cipher::wipe(key_.data(), key_.size());
}

bool DirectorySecureMapFiles::save(std::string_view name, const StringMap& map) {
    // Each early failure goes through here, so save_error_ holds the reason whenever save()
    // returns false.
    auto fail = [this](std::string why) {
        save_error_ = std::move(why);
        return false;
    };
    if (!is_plain_file_name(name)) return fail("not a plain file name");
    std::optional<Bytes> plain = serialize(map);
    if (!plain) return fail("the map is too large");
    std::optional<Bytes> sealed = seal(key_, *plain);
    // Done before the result is looked at, so the plain bytes are wiped whether or not sealing
    // worked.
    cipher::wipe(plain->data(), plain->size());
    if (!sealed) return fail("the map could not be enciphered");

    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec) return fail(ec.message());

    // A fresh random temporary name: never clobbers a map's file or another save's temporary.
    std::uint8_t tag[8];
    if (!cipher::random_bytes(tag, sizeof(tag)))
        return fail("no random name for the temporary file");
    const fs::path target = dir_ / fs::path(std::string(name));
    const fs::path temp = dir_ / (".gxsm-" + hex_lower(tag, sizeof(tag)) + ".tmp");
    if (remember_maps_) {
        // Reads of remembered maps never look for them.
        std::lock_guard lock(temp_mutex_);
        remove_stale_temps(dir_);
    }

    int fd = -1;
    {
        // A read on another thread that clears away stale temporary files must not find this
        // one before it is locked.
        std::lock_guard lock(temp_mutex_);
        // O_EXCL makes the open fail if the name already exists, and mode 0600 keeps the file to
        // its owner.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return fail(std::strerror(errno));
        // Held until the file is in place: the mark of a save still in progress.
        ::flock(fd, LOCK_EX);
    }
    // The sync must come before the rename, or a power cut could leave the target's name on a file
    // whose contents never reached the disk.
    bool ok = write_all(fd, *sealed) && ::fsync(fd) == 0;
    std::string why = ok ? "" : std::strerror(errno);
    // Cleared so that a replace_file that fails without setting errno gets the general message and
    // not some older error.
    errno = 0;
    if (ok && !replace_file(temp, target)) {
        ok = false;
        why = errno != 0 ? std::strerror(errno) : "the file could not be put in place";
    }
    // On failure just the temporary file goes; a file saved earlier under this name is left as it
    // was.
    if (!ok) ::unlink(temp.c_str());
    // The file now in place is this one, whatever is put there after it.
    struct stat st {};
    if (ok && remember_maps_) {
        // Taken after the rename, which may itself move the change time, and from the descriptor,
        // since the path may already lead to a later save. Without a stamp the kept map is
        // dropped, and the next read goes to the disk.
        if (::fstat(fd, &st) == 0) {
            remember(name, stamp_of(st), map);
        } else {
            forget(name);
        }
    }
    ::close(fd);  // after fsync and the rename, a late error here changes nothing on disk
    if (!ok) return fail(why);
    sync_dir(dir_);
    save_error_.clear();
    return true;
}

// Both paths lie in the same folder, so the rename stays on one file system and replaces an
// existing target in one step.
bool DirectorySecureMapFiles::replace_file(const fs::path& temp, const fs::path& target) {
    return std::rename(temp.c_str(), target.c_str()) == 0;
}

void DirectorySecureMapFiles::remember(std::string_view name, const FileStamp& stamp,
                                       const StringMap& map) {
    std::lock_guard lock(remembered_mutex_);
    auto it = remembered_.find(name);
    if (it == remembered_.end()) it = remembered_.emplace(std::string(name), Remembered{}).first;
    it->second.stamp = stamp;
    it->second.map = map;
}

void DirectorySecureMapFiles::forget(std::string_view name) {
    std::lock_guard lock(remembered_mutex_);
    if (auto it = remembered_.find(name); it != remembered_.end()) remembered_.erase(it);
}

// Answers from the kept maps when the file's stamp still matches, and otherwise reads, deciphers
// and parses the file. A name that is not a plain file name returns before the disk is touched.
MapRead DirectorySecureMapFiles::read(std::string_view name) {
    MapRead r;
    if (!is_plain_file_name(name)) return r;
    const fs::path path = dir_ / fs::path(std::string(name));
    if (remember_maps_) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            std::lock_guard lock(remembered_mutex_);
            const auto it = remembered_.find(name);
            // The whole stamp must match, so a file replaced or edited by another program is read
            // again.
            if (it != remembered_.end() && it->second.stamp == stamp_of(st)) {
                r.state = MapRead::State::loaded;
                r.map = it->second.map;
                return r;
            }
        }
    }
    {
        std::lock_guard lock(temp_mutex_);
        remove_stale_temps(dir_);
    }
    FileRead file = read_file(path);
    r.state = file.state;
    r.reason = std::move(file.reason);
    if (r.state == MapRead::State::loaded) {
        std::optional<Bytes> plain = open_sealed(key_, file.data);
        if (plain) {
            r.map = deserialize(*plain);
            cipher::wipe(plain->data(), plain->size());
        }
        // The bytes were read but gave no map: the cipher refused them, as with another key, or
        // the plain text did not parse.
        if (!r.map) r.state = MapRead::State::damaged;
    }
    if (remember_maps_) {
        if (r.map) {
            // This stamp was taken before the bytes were read, so a change made during the read
            // shows as a mismatch next time and the map is read again.
            remember(name, file.stamp, *r.map);
        } else {
            forget(name);
        }
    }
    return r;
}

std::optional<StringMap> DirectorySecureMapFiles::load(std::string_view name) {
    return read(name).map;
}

// Says whether something is there, not whether it can be opened: a damaged file counts, and an
// error while looking gives false.
bool DirectorySecureMapFiles::exists(std::string_view name) {
    if (!is_plain_file_name(name)) return false;
    std::error_code ec;
    return fs::exists(dir_ / fs::path(std::string(name)), ec);
}

bool DirectorySecureMapFiles::remove(std::string_view name) {
    if (!is_plain_file_name(name)) return false;
    const fs::path path = dir_ / fs::path(std::string(name));
    forget(name);
    std::error_code ec;
    fs::remove(path, ec);
    // Success means that the name is gone, so removing an absent map succeeds too. symlink_status
    // does not follow links, so a dangling link still counts as present.
    return fs::symlink_status(path, ec).type() == fs::file_type::not_found;
}

// A text in fail_saves_with makes saves fail. One that succeeds lifts a planted unreadable mark,
// replaces a damaged entry and is counted.
bool MemorySecureMapFiles::save(std::string_view name, const StringMap& map) {
    if (!is_plain_file_name(name) || !fail_saves_with.empty()) return false;
    unreadable_.erase(std::string(name));
    files_.insert_or_assign(std::string(name), map);
    ++save_count_;
    return true;
}

// An entry may hold no map, which stands for a damaged file; the result is then empty, just as for
// a name with no entry.
std::optional<StringMap> MemorySecureMapFiles::load(std::string_view name) {
    auto it = files_.find(name);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

bool MemorySecureMapFiles::exists(std::string_view name) {
    return files_.contains(name) || unreadable_.contains(name);
}

// The unreadable mark is looked at first and hides a map stored under the same name, which load()
// would still return.
MapRead MemorySecureMapFiles::read(std::string_view name) {
    MapRead r;
    if (auto it = unreadable_.find(name); it != unreadable_.end()) {
        r.state = MapRead::State::unreadable;
        r.reason = it->second;
        return r;
    }
    return SecureMapFiles::read(name);
}

bool MemorySecureMapFiles::remove(std::string_view name) {
    if (!is_plain_file_name(name)) return false;
    if (auto it = files_.find(name); it != files_.end()) files_.erase(it);
    unreadable_.erase(std::string(name));
    return true;
}

// Replaces the stored map by an empty entry, so exists() says true while load() gives nothing.
void MemorySecureMapFiles::plant_damaged(std::string_view name) {
    files_.insert_or_assign(std::string(name), std::nullopt);
}

// Leaves a stored map in place beneath the mark; save() and remove() are what lift it.
void MemorySecureMapFiles::plant_unreadable(std::string_view name, std::string reason) {
    unreadable_.insert_or_assign(std::string(name), std::move(reason));
}

// Null for a name with no entry and for a damaged one. The pointer leads into files_, so it must
// not be used after that name is saved again, planted as damaged or removed.
const StringMap* MemorySecureMapFiles::saved(std::string_view name) const {
    auto it = files_.find(name);
    if (it == files_.end() || !it->second) return nullptr;
    return &*it->second;
}

}  // namespace gx
