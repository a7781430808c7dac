/*
 * Keeps string maps as sealed files, one per name, in a directory, with an in-memory counterpart
 * that holds the maps directly. A save flattens the map to bytes, seals them behind a short
 * header, writes the result to a temporary file and renames that onto the target. A load runs the
 * same path backwards and yields nothing at the first check that fails, so a caller gets a whole
 * map or none. The byte layouts are shared by pairs, serialize with deserialize and seal with
 * open_sealed, so a change to one side needs the same change in the other.
 */
#include "runtime/desktop/secure_map_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#include "runtime/desktop/file_cipher.h"

namespace gx {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[4] = {'G', 'X', 'S', 'M'};
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderSize = sizeof(kMagic) + 1;
constexpr std::size_t kNonceSize = cipher::kNonceSize;
constexpr std::size_t kTagSize = cipher::kTagSize;
constexpr std::size_t kOverhead = kHeaderSize + kNonceSize + kTagSize;
// Far above anything the game keeps; stops a stray huge file from being read into memory.
constexpr std::uintmax_t kMaxFileSize = 16u * 1024u * 1024u;

using Bytes = std::vector<std::uint8_t>;

// Two digits per byte, high nibble first: 0x3a gives "3a".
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

// Lowest byte first whatever the machine's own order, so 258 is written as 02 01 00 00.
// Reader::u32 relies on this order.
void put_u32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool put_text(Bytes& out, const std::string& text) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return true;
}

// An entry count, then each key and value as a length and its bytes. A map of "a" to "bc" takes 15
// bytes: 4 for the count, 4 + 1 for the key and 4 + 2 for the value.
std::optional<Bytes> serialize(const StringMap& map) {
    if (map.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    Bytes out;
    put_u32(out, static_cast<std::uint32_t>(map.size()));
    for (const auto& [key, value] : map) {
        if (!put_text(out, key) || !put_text(out, value)) return std::nullopt;
    }
    return out;
}

// A cursor over bytes it only refers to, so the buffer must outlive it. Each read checks the
// remaining size first and pos_ never passes the end, which keeps the unsigned subtraction
// data_.size() - pos_ from wrapping.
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
        // Compares the length with what remains instead of adding it to pos_, so a huge stored
        // length cannot overflow the test.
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
    // The count is not used to reserve memory: one larger than the data holds simply ends at the
    // first read that fails.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string key, value;
        if (!in.text(key) || !in.text(value)) return std::nullopt;
        // serialize writes each key once, so a repeated key means the bytes did not come from it.
        if (!map.emplace(std::move(key), std::move(value)).second) return std::nullopt;
    }
    // Bytes left after the last entry also refuse the whole map.
    if (!in.done()) return std::nullopt;
    return map;
}

// The result is laid out as magic, version, nonce, body, tag, with the body as long as the plain
// bytes. The header goes to the cipher as well, and open_sealed must hand over the same header
// bytes. Each call draws a new nonce, so sealing the same map twice does not reuse one on purpose.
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
    // Must come first: the header reads below need these bytes, and body_size would wrap for a
    // shorter file. A file of exactly kOverhead bytes has an empty body.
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

std::optional<Bytes> read_file(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(path, ec);
    // The limit is applied before the buffer is allocated from this size.
    if (ec || size > kMaxFileSize) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Bytes data(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (in.gcount() != static_cast<std::streamsize>(data.size())) return std::nullopt;
    // A file that grew while being read is not the one that was measured.
    if (in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    return data;
}

// write may take only part of the data, so the loop goes on from what was accepted; an interrupted
// call is retried and any other error gives up.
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
    // The explicit length 3 keeps the NUL in the set of refused characters; without it the literal
    // would end before the NUL. A NUL inside a name would cut the path short at c_str().
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Takes exactly 64 digits in either case, high nibble first: "1F" becomes 1 << 4 | 15 = 31. One
// bad digit refuses the whole key.
std::optional<FileKey> file_key_from_hex(std::string_view hex) {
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

// Tries XDG_DATA_HOME, then HOME, and falls back to the working folder: with neither set, "demo"
// gives "./demo-data".
fs::path default_save_dir(std::string_view app) {
    // Relative values are invalid for XDG and would move the saves with the working folder.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / app;
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".local" / "share" / app;
    return fs::path(".") / (std::string(app) + "-data");
}

DirectorySecureMapFiles::DirectorySecureMapFiles(fs::path dir, FileKey key)
    : dir_(std::move(dir)), key_(key) {}

DirectorySecureMapFiles::~DirectorySecureMapFiles() {
    cipher::wipe(key_.data(), key_.size());
}

bool DirectorySecureMapFiles::save(std::string_view name, const StringMap& map) {
    if (!is_plain_file_name(name)) return false;
    std::optional<Bytes> plain = serialize(map);
    if (!plain) return false;
    std::optional<Bytes> sealed = seal(key_, *plain);
    // Before the check of sealed, so the plain bytes are wiped when sealing fails too.
    cipher::wipe(plain->data(), plain->size());
    if (!sealed) return false;

    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec) return false;

    // A fresh random temporary name: never clobbers a map's file or another save's temporary.
    std::uint8_t tag[8];
    if (!cipher::random_bytes(tag, sizeof(tag))) return false;
    const fs::path target = dir_ / fs::path(std::string(name));
    const fs::path temp = dir_ / (".gxsm-" + hex_lower(tag, sizeof(tag)) + ".tmp");

    // O_EXCL makes the open fail if the name already exists, and 0600 leaves access to the owner
    // alone.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The data is flushed before the rename, so the target's name is not moved to contents still
    // waiting to reach the disk.
    const bool written = write_all(fd, *sealed) && ::fsync(fd) == 0;
    // A statement of its own so the descriptor is closed even after a failed write.
    const bool closed = ::close(fd) == 0;
    // The rename is tried only once write, flush and close have succeeded; on any failure before
    // it the previous target is untouched.
    if (!written || !closed || !replace_file(temp, target)) {
        ::unlink(temp.c_str());
        return false;
    }
    sync_dir(dir_);
    return true;
}

// POSIX rename replaces an existing target in one step, which needs both paths on one file system;
// save puts the temporary in the target's own directory for that.
bool DirectorySecureMapFiles::replace_file(const fs::path& temp, const fs::path& target) {
    return std::rename(temp.c_str(), target.c_str()) == 0;
}

std::optional<StringMap> DirectorySecureMapFiles::load(std::string_view name) {
    if (!is_plain_file_name(name)) return std::nullopt;
    std::optional<Bytes> file = read_file(dir_ / fs::path(std::string(name)));
    if (!file) return std::nullopt;
    std::optional<Bytes> plain = open_sealed(key_, *file);
    if (!plain) return std::nullopt;
    std::optional<StringMap> map = deserialize(*plain);
    // Runs whether or not the bytes parsed, since either way they hold decrypted contents.
    cipher::wipe(plain->data(), plain->size());
    return map;
}

bool DirectorySecureMapFiles::exists(std::string_view name) {
    if (!is_plain_file_name(name)) return false;
    std::error_code ec;
    return fs::exists(dir_ / fs::path(std::string(name)), ec);
}

// Success means nothing is left under the name, so removing a map that never existed returns true.
// symlink_status does not follow links, so a dangling link still counts as present.
bool DirectorySecureMapFiles::remove(std::string_view name) {
    if (!is_plain_file_name(name)) return false;
    const fs::path path = dir_ / fs::path(std::string(name));
    std::error_code ec;
    fs::remove(path, ec);
    return fs::symlink_status(path, ec).type() == fs::file_type::not_found;
}

bool MemorySecureMapFiles::save(std::string_view name, const StringMap& map) {
    if (!is_plain_file_name(name)) return false;
    files_.insert_or_assign(std::string(name), map);
    ++save_count_;
    return true;
}

// A missing name and an entry planted as damaged both come back as nullopt; exists tells them
// apart.
std::optional<StringMap> MemorySecureMapFiles::load(std::string_view name) {
    auto it = files_.find(name);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

bool MemorySecureMapFiles::exists(std::string_view name) {
    return files_.contains(name);
}

bool MemorySecureMapFiles::remove(std::string_view name) {
    if (!is_plain_file_name(name)) return false;
    if (auto it = files_.find(name); it != files_.end()) files_.erase(it);
    return true;
}

// Stores an entry without a map: exists then says true while load and saved find nothing, as with
// a file that fails to open. save_count_ stays as it was.
void MemorySecureMapFiles::plant_damaged(std::string_view name) {
    files_.insert_or_assign(std::string(name), std::nullopt);
}

// Points into the stored entry rather than at a copy, so it must not be used after that name is
// removed or planted as damaged.
const StringMap* MemorySecureMapFiles::saved(std::string_view name) const {
    auto it = files_.find(name);
    if (it == files_.end() || !it->second) return nullptr;
    return &*it->second;
}

}  // namespace gx
