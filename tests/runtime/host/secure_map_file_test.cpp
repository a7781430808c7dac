/*
 * Checks how string maps are kept as enciphered files, together with the helpers around that:
 * digests, the key in hex, file names and the choice of save folder. The folder tests share a
 * fixture with a temporary folder and a fixed key; they save through the store, change or replace
 * what is on disk, and read again. Payloads the store would not write itself are built with
 * payload_of() and seal_by_hand(), which use none of the store's code. The tests of the save
 * folder change the process's environment and put it back afterwards.
 */
#include "runtime/host/secure_map_file.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/save_setup.h"
#include "build_config.h"
#include "support/temp_dir.h"

namespace gx {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Byte i of this key has the value i, from 0 to 31, which the parsing test below relies on to
// check the order of the bytes.
constexpr char kHexKey[] = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

FileKey test_key() {
    return *file_key_from_hex(kHexKey);
}

Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

bool contains(const Bytes& haystack, std::string_view needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

std::vector<fs::path> entries(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    return out;
}

// Builds a file by the documented layout, independently of the code under test, so that
// payloads the saver never writes can be tried too.
Bytes seal_by_hand(const FileKey& key, const Bytes& payload, std::string_view magic = "GXSM",
                   std::uint8_t version = 1) {
    // The file is 4 bytes of magic, 1 of version, a 12-byte nonce, the ciphertext and a 16-byte
    // tag; an empty payload thus gives 33 bytes.
    Bytes file(magic.begin(), magic.end());
    file.push_back(version);
    const std::size_t header = file.size();
    for (int i = 0; i < 12; ++i) file.push_back(static_cast<std::uint8_t>(0xa0 + i));
    const Bytes nonce(file.begin() + header, file.end());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes body(payload.size() + 16);
    int len = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce.data());
    // With no output buffer the bytes count as authenticated data: magic and version are covered
    // by the tag though they stay readable. A file built with another magic or version therefore
    // has a tag that fits its own header.
    EVP_EncryptUpdate(ctx, nullptr, &len, file.data(), static_cast<int>(header));
    if (!payload.empty()) {
        EVP_EncryptUpdate(ctx, body.data(), &len, payload.data(), static_cast<int>(payload.size()));
    }
    // In GCM this adds no bytes but closes the computation, so it has to come before the tag is
    // fetched.
    EVP_EncryptFinal_ex(ctx, body.data() + payload.size(), &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, body.data() + payload.size());
    EVP_CIPHER_CTX_free(ctx);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Lowest byte first: 1 becomes 01 00 00 00.
void put_u32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Lays out a count, then for each entry the key's length, the key, the value's length and the
// value: {"a", "1"} alone takes 4 + 4 + 1 + 4 + 1 = 14 bytes. A list is taken instead of a map so
// that a key can appear twice, and count can be set to differ from the number of entries.
Bytes payload_of(std::initializer_list<std::pair<std::string, std::string>> entries_,
                 std::optional<std::uint32_t> count = std::nullopt) {
    Bytes out;
    put_u32(out, count.value_or(static_cast<std::uint32_t>(entries_.size())));
    for (const auto& [k, v] : entries_) {
        put_u32(out, static_cast<std::uint32_t>(k.size()));
        out.insert(out.end(), k.begin(), k.end());
        put_u32(out, static_cast<std::uint32_t>(v.size()));
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}

TEST(Sha1Hex, KnownDigestsInLowerCaseHex) {
    // The text is a std::string with its own length because one case has a zero byte inside, where
    // a C string would end after the "a".
    const struct {
        std::string text;
        const char* hex;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string("a\0b", 3), "4a3dec2d1f8245280855c42db0ee4239f917fdb8"},
        {"\xff\x80", "2f52fa98aee1519d88a09e5019f4186aa4ba767a"},
    };
    for (const auto& c : cases) EXPECT_EQ(sha1_hex(c.text), c.hex) << c.text;
}

TEST(FileKeyFromHex, AcceptsOnlySixtyFourHexDigits) {
    const std::optional<FileKey> lower = file_key_from_hex(kHexKey);
    ASSERT_TRUE(lower);
    for (std::size_t i = 0; i < lower->size(); ++i) EXPECT_EQ((*lower)[i], i);
    std::string upper = kHexKey;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(file_key_from_hex(upper), lower);

    // Swaps one character and keeps the length at 64, so these cases fail for the digit and not
    // for the length; two of the others have 63 and 65 digits.
    auto with = [](std::size_t at, char c) {
        std::string key(kHexKey);
        key[at] = c;
        return key;
    };
    const std::string bad[] = {"", std::string(kHexKey).substr(1), std::string(kHexKey) + "0",
                               with(10, 'g'), with(0, ' ')};
    for (const auto& hex : bad) EXPECT_FALSE(file_key_from_hex(hex)) << hex;

    EXPECT_EQ(app::build_file_key(), file_key_from_hex(build::store_file_key_hex));
}

TEST(PlainFileName, RefusesAnythingThatCouldLeaveTheFolder) {
    // Of the names made of dots, "." and ".." are refused but "..." passes. A name with a zero
    // byte is refused, as the system's path calls would end it there and take it for "a".
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"settings", true},
        {"settings.ini", true},
        {".hidden", true},
        {"...", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"../settings", false},
        {"/etc/passwd", false},
        {"dir/", false},
        {"a\\b", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_plain_file_name(c.name), c.plain) << c.name;
}

class DirectoryFilesTest : public ::testing::Test {
protected:
    // The order of the members counts: dir is made from tmp, and files from dir. Neither "data"
    // nor "gorlax" exists yet, so the first save has to make both.
    test::TempDir tmp;
    fs::path dir = tmp.path() / "data" / "gorlax";
    DirectorySecureMapFiles files{dir, test_key()};
};

TEST_F(DirectoryFilesTest, SavedMapsLoadBackWhole) {
    // The empty map is a case of its own: load() must give back a map with no entries, which is
    // not the same as nothing at all. Keys and values may be empty or hold zero bytes, so lengths
    // and not terminators must mark their ends.
    const StringMap cases[] = {
        {},
        {{"VRK_SINI:ENCODING", "1"}, {"stats:games_nb", "XndTJA=="}},
        {{"", ""}, {"empty value", ""}},
        {{std::string("nul\0key", 7), std::string("\0\xff\x80", 3)}},
        {{"big", std::string(200'000, 'x')}},
    };
    for (const StringMap& map : cases) {
        ASSERT_TRUE(files.save("settings", map));
        EXPECT_EQ(files.load("settings"), map);
    }
}

TEST_F(DirectoryFilesTest, FileLifecycle) {
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(files.exists("settings"));
    EXPECT_FALSE(files.load("settings"));
    // Removing a name that has no file counts as done; a refused name gives false instead, as the
    // test of path-like names shows.
    EXPECT_TRUE(files.remove("settings"));

    // The save folder and its parents are made on the first save.
    ASSERT_TRUE(files.save("settings", {{"a", "1"}}));
    EXPECT_TRUE(files.exists("settings"));
    EXPECT_EQ(entries(dir), std::vector<fs::path>{"settings"});

    EXPECT_TRUE(files.remove("settings"));
    EXPECT_FALSE(files.exists("settings"));
    EXPECT_FALSE(files.load("settings"));
}

TEST_F(DirectoryFilesTest, PathLikeNamesNeverReachTheFileSystem) {
    ASSERT_TRUE(files.save("settings", {{"a", "1"}}));
    const fs::path parent = dir.parent_path();
    // A file that would load under this key is put one level up, so "../outside" has to fail for
    // its name and not for its contents.
    write_bytes(parent / "outside", read_bytes(dir / "settings"));
    // The last name would read as "settings", a file that exists, if it were cut at its zero byte;
    // the length of 10 is given to keep the rest.
    const std::string names[] = {"",
                                 ".",
                                 "..",
                                 "../outside",
                                 "../escape",
                                 "sub/settings",
                                 "/tmp/escape",
                                 std::string("settings\0x", 10)};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(files.save(name, {{"b", "2"}}));
        EXPECT_FALSE(files.load(name));
        EXPECT_FALSE(files.exists(name));
        EXPECT_FALSE(files.remove(name));
    }
    EXPECT_TRUE(fs::exists(parent / "outside"));
    EXPECT_FALSE(fs::exists(parent / "escape"));
    EXPECT_EQ(entries(dir), std::vector<fs::path>{"settings"});
    EXPECT_EQ(files.load("settings"), (StringMap{{"a", "1"}}));
}

TEST_F(DirectoryFilesTest, FileShowsNoKeyOrValueAndNeverRepeats) {
    const StringMap map = {{"stats:highscore", "123456789"}, {"VRK_SINI:ENCODING", "1"}};
    ASSERT_TRUE(files.save("settings", map));
    const Bytes first = read_bytes(dir / "settings");
    for (std::string_view text : {"stats", "highscore", "123456789", "VRK_SINI", "ENCODING"}) {
        EXPECT_FALSE(contains(first, text)) << text;
    }
    // A fresh nonce every save: the same map never gives the same file twice.
    ASSERT_TRUE(files.save("settings", map));
    EXPECT_NE(read_bytes(dir / "settings"), first);
}

TEST_F(DirectoryFilesTest, FilesMadeByTheDocumentedLayoutLoad) {
    fs::create_directories(dir);
    write_bytes(dir / "settings", seal_by_hand(test_key(), payload_of({{"a", "1"}, {"b", ""}})));
    EXPECT_EQ(files.load("settings"), (StringMap{{"a", "1"}, {"b", ""}}));
}

TEST_F(DirectoryFilesTest, UnreadableFilesLoadNothing) {
    ASSERT_TRUE(files.save("settings", {{"stats:games_nb", "XndTJA=="}}));
    const Bytes good = read_bytes(dir / "settings");
    FileKey other_key = test_key();
    other_key[31] ^= 1;
    const Bytes valid_payload = payload_of({{"a", "1"}});

    // The cases with the right key, magic and version decipher, so the payload itself has to be
    // refused: no count, a count of 2 with one entry, a count of 0xffffffff with none, a key
    // length past the end, a byte left over, a key given twice.
    std::vector<std::pair<std::string, Bytes>> cases = {
        {"empty", {}},
        {"plain text", Bytes{'s', 't', 'a', 't', 's', ':', 'a', '=', '1'}},
        {"other key", seal_by_hand(other_key, valid_payload)},
        {"other magic", seal_by_hand(test_key(), valid_payload, "GXSN")},
        {"other version", seal_by_hand(test_key(), valid_payload, "GXSM", 2)},
        {"no count", seal_by_hand(test_key(), {})},
        {"count too high", seal_by_hand(test_key(), payload_of({{"a", "1"}}, 2))},
        {"huge count", seal_by_hand(test_key(), payload_of({}, 0xffffffffu))},
        {"trailing bytes", seal_by_hand(test_key(),
                                        [&] {
                                            Bytes p = valid_payload;
                                            p.push_back(0);
                                            return p;
                                        }())},
        {"length past end", seal_by_hand(test_key(), Bytes{1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff})},
        {"duplicate key", seal_by_hand(test_key(), payload_of({{"a", "1"}, {"a", "2"}}))},
    };
    // Stops one byte short of the full size, since the whole file would load.
    for (std::size_t size = 0; size < good.size(); ++size) {
        cases.emplace_back("truncated to " + std::to_string(size),
                           Bytes(good.begin(), good.begin() + static_cast<long>(size)));
    }
    // Goes through magic, version, nonce, ciphertext and tag in turn; a single changed bit must be
    // enough for the file to load nothing.
    for (std::size_t at = 0; at < good.size(); ++at) {
        Bytes flipped = good;
        flipped[at] ^= 0x01;
        cases.emplace_back("bit flipped at " + std::to_string(at), flipped);
    }
    // A fixed seed gives the same noise on each run, so a failure can be repeated. The size 33 is
    // that of a complete file with an empty payload.
    std::mt19937 rng(7);
    for (std::size_t size : {1u, 16u, 33u, 64u, 500u}) {
        Bytes noise(size);
        for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
        cases.emplace_back("noise of " + std::to_string(size), noise);
    }

    for (const auto& [what, bytes] : cases) {
        write_bytes(dir / "settings", bytes);
        // exists() asks whether something stands at the name, not whether it can be loaded, so it
        // stays true for a damaged file.
        EXPECT_TRUE(files.exists("settings")) << what;
        EXPECT_FALSE(files.load("settings")) << what;
    }
}

TEST_F(DirectoryFilesTest, FolderAtTheNameLoadsNothingAndIsNotReplaced) {
    fs::create_directories(dir / "settings");
    EXPECT_TRUE(files.exists("settings"));
    EXPECT_FALSE(files.load("settings"));
    EXPECT_FALSE(files.save("settings", {{"a", "1"}}));
    EXPECT_TRUE(fs::is_directory(dir / "settings"));
}

// Stands in for a crash or an error at the last step of a save.
class FailingRename : public DirectorySecureMapFiles {
public:
    using DirectorySecureMapFiles::DirectorySecureMapFiles;
    bool fail = false;
    // Keeps the finished temporary file under another name, as a crash would leave it.
    std::optional<fs::path> keep_as;

protected:
    // The hard link is made first so that the bytes stay under the second name after a failed save
    // clears its own file away. Making it throws if that name is taken, so keep_as must name a
    // file that is not there yet.
    bool replace_file(const fs::path& temp, const fs::path& target) override {
        if (keep_as) fs::create_hard_link(temp, *keep_as);
        if (fail) return false;
        return DirectorySecureMapFiles::replace_file(temp, target);
    }
};

TEST_F(DirectoryFilesTest, InterruptedSaveLeavesTheOldFile) {
    FailingRename failing(dir, test_key());
    const StringMap old_map = {{"stats:highscore", "old"}};
    const StringMap new_map = {{"stats:highscore", "new"}};
    ASSERT_TRUE(failing.save("settings", old_map));

    failing.fail = true;
    EXPECT_FALSE(failing.save("settings", new_map));
    EXPECT_EQ(failing.load("settings"), old_map);
    EXPECT_EQ(entries(dir), std::vector<fs::path>{"settings"}) << "temporary file left behind";

    failing.keep_as = dir / ".gxsm-0123456789abcdef.tmp";
    EXPECT_FALSE(failing.save("settings", new_map));
    EXPECT_GT(fs::file_size(*failing.keep_as), 0u);
    // What a save cut short leaves goes with the next read.
    EXPECT_EQ(failing.load("settings"), old_map);
    EXPECT_FALSE(fs::exists(*failing.keep_as));

    // The next save goes through beside the stray temporary file.
    failing.fail = false;
    failing.keep_as.reset();
    EXPECT_TRUE(failing.save("settings", new_map));
    EXPECT_EQ(failing.load("settings"), new_map);
}

// A service that remembers the maps it read and saved takes them from memory only while the
// file is still the one it knows: whatever else comes to stand in its place is read.
TEST_F(DirectoryFilesTest, RememberedMapsNeverHideWhatReplacedTheFile) {
    // Both values have one character, so the two files have the same length and a change of size
    // cannot give the replacement away.
    const StringMap ours = {{"stats:games_nb", "1"}};
    const StringMap theirs = {{"stats:games_nb", "2"}};
    FileKey other_key = test_key();
    other_key[0] ^= 1;
    struct Case {
        std::string what;
        std::function<void()> replace;
        MapRead::State state;
        std::optional<StringMap> map;
    };
    // The states keep apart what load() alone would not: damaged for bytes that were read but do
    // not open as a map under this key, absent for no file, unreadable for something at the name
    // that cannot be read as a file.
    std::vector<Case> cases = {
        {"another launch's save", [&] { ASSERT_TRUE(files.save("settings", theirs)); },
         MapRead::State::loaded, theirs},
        {"a file of another key put in place",
         [&] { ASSERT_TRUE(DirectorySecureMapFiles(dir, other_key).save("settings", theirs)); },
         MapRead::State::damaged, std::nullopt},
        {"bytes added in place",
         [&] { std::ofstream(dir / "settings", std::ios::binary | std::ios::app) << 'x'; },
         MapRead::State::damaged, std::nullopt},
        {"cut short in place",
         [&] {
             const Bytes bytes = read_bytes(dir / "settings");
             write_bytes(dir / "settings", Bytes(bytes.begin(), bytes.end() - 1));
         },
         MapRead::State::damaged, std::nullopt},
        {"removed", [&] { fs::remove(dir / "settings"); }, MapRead::State::absent, std::nullopt},
        {"a folder",
         [&] {
             fs::remove(dir / "settings");
             fs::create_directory(dir / "settings");
         },
         MapRead::State::unreadable, std::nullopt},
    };
    // Root reads any file whatever its mode.
    if (::geteuid() != 0) {
        cases.push_back({"made unreadable",
                         [&] { fs::permissions(dir / "settings", fs::perms::none); },
                         MapRead::State::unreadable, std::nullopt});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove_all(dir, ec);
        DirectorySecureMapFiles remembering(dir, test_key(), /*remember_maps=*/true);
        ASSERT_TRUE(remembering.save("settings", ours));
        EXPECT_EQ(remembering.read("settings").map, ours);
        c.replace();
        // Read twice, because what the first read after the change finds may itself be remembered;
        // the second must give the same state and map.
        for (int again = 0; again < 2; ++again) {
            const MapRead r = remembering.read("settings");
            EXPECT_EQ(r.state, c.state);
            EXPECT_EQ(r.map, c.map);
        }
        // Gives the owner's rights back after the case that took them away; where the file is
        // gone, the error goes to ec and is ignored.
        fs::permissions(dir / "settings", fs::perms::owner_all, fs::perm_options::add, ec);
    }

    // A read that takes a remembered map clears nothing away; the next save does.
    fs::remove_all(dir);
    DirectorySecureMapFiles remembering(dir, test_key(), /*remember_maps=*/true);
    ASSERT_TRUE(remembering.save("settings", ours));
    const fs::path stale = dir / ".gxsm-0123456789abcdef.tmp";
    write_bytes(stale, Bytes(40, 7));
    EXPECT_EQ(remembering.load("settings"), ours);
    ASSERT_TRUE(remembering.save("settings", theirs));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(remembering.load("settings"), theirs);
    EXPECT_EQ(entries(dir), std::vector<fs::path>{"settings"});
}

// The environment belongs to the whole process, so SetUp() copies the two variables and TearDown()
// puts them back, which gtest also runs after a failed assertion. An unset variable is kept as
// nullopt, so it is unset again and not left as an empty string.
class SaveDirEnv : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
            const char* v = std::getenv(name);
            saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) set(name, value);
    }
    static void set(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(SaveDirEnv, FollowsXdgThenHome) {
    using Env = std::optional<std::string>;
    // An empty or a relative XDG_DATA_HOME counts as unset and HOME is used; with neither
    // variable, the path is relative to the working directory.
    const struct {
        Env xdg, home;
        fs::path expected;
    } cases[] = {
        {"/data", "/home/u", "/data/gorlax"},
        {std::nullopt, "/home/u", "/home/u/.local/share/gorlax"},
        {"", "/home/u", "/home/u/.local/share/gorlax"},
        {"relative/data", "/home/u", "/home/u/.local/share/gorlax"},
        {std::nullopt, std::nullopt, "./gorlax-data"},
        {"/data", std::nullopt, "/data/gorlax"},
    };
    for (const auto& c : cases) {
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(default_save_dir("gorlax"), c.expected)
            << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
    }
}

TEST(MemoryFiles, KeepsMapsAndPlantedDamage) {
    MemorySecureMapFiles files;
    EXPECT_FALSE(files.exists("settings"));
    // saved() gives null when there is no readable map: before the first save, and again once
    // damage is planted, although exists() is true for the damaged entry.
    EXPECT_EQ(files.saved("settings"), nullptr);

    const StringMap map = {{"a", "1"}};
    ASSERT_TRUE(files.save("settings", map));
    EXPECT_EQ(files.load("settings"), map);
    ASSERT_NE(files.saved("settings"), nullptr);
    EXPECT_EQ(*files.saved("settings"), map);

    files.plant_damaged("settings");
    EXPECT_TRUE(files.exists("settings"));
    EXPECT_FALSE(files.load("settings"));
    EXPECT_EQ(files.saved("settings"), nullptr);

    EXPECT_TRUE(files.remove("settings"));
    EXPECT_FALSE(files.exists("settings"));

    for (std::string_view bad : {"", "..", "a/b"}) EXPECT_FALSE(files.save(bad, map)) << bad;
    // The three refused names and the planted damage do not count as saves, so the one good save
    // leaves 1.
    EXPECT_EQ(files.save_count(), 1);
}

}  // namespace
}  // namespace gx
