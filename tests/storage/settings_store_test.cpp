/*
 * Exercises the settings store from its text codec up to its files on disk. A visit runs open,
 * then reads and writes, then close: open loads the named file into a map kept in a SiniState,
 * calls through a SiniContext work on that map, and close hands it to the file layer and drops it.
 * The codec and number tests call plain functions, StoreTest runs visits against in-memory files,
 * and StoreOnDiskTest runs them against a real folder. Many checks compare exact log lines, so the
 * wording and order of log messages are part of what is tested.
 */
#include "storage/settings_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "runtime/host/secure_map_file.h"
#include "support/temp_dir.h"

namespace gx {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A mix-in of the tests' own, so the stored forms below do not move with the build settings.
constexpr std::string_view kMixin = "testmix";

// Fixture for visits that never touch the disk. ctx is built from state, files and log, so it has
// to be declared after them, and tests look at the same state directly to see what the calls did.
class StoreTest : public ::testing::Test {
protected:
    SiniState state;
    MemorySecureMapFiles files;
    RecordingLog log;
    SiniContext ctx{state, files, log, kMixin};

    // Raw stored texts, not decoded values. The map exists only between an open and a close, so
    // calling this on a closed store would dereference an empty pointer.
    const StringMap& map() { return *state.vrk_sini_map; }
    // Reopens "settings", so what follows sees only what reached the file.
    void reopen() {
        vrk_sini_close(ctx);
        vrk_sini_open(ctx, "settings");
    }
};

// Each code counts from 32, the key's code is added or subtracted, and the sum wraps modulo 95.
// For "~" under "~" that is 94 + 94 = 188, less 95 is 93, which is code 125, "}". Clamping applies
// to the key too: 0x7f counts as 126, so "A" moves 33 + 94 - 95 = 32 places from the space, to
// "@".
TEST(SiniCodec, VigenereOverPrintableAscii) {
    const struct {
        std::string text, key;
        int direction;
        std::string expected;
    } cases[] = {
        {"~", "!", 1, " "},  // 126 + 33 wraps to 32
        {" ", "!", 0, "~"},         {"ABC", "!", 1, "BCD"},
        {"AAAA", "!\"", 1, "BCBC"},                        // the key repeats
        {"BCBC", "!\"", 0, "AAAA"}, {"~~", "~", 7, "}}"},  // any nonzero direction enciphers
        {"\x01", "!", 1, "!"},                             // codes outside 32..126 are clamped
        {"\xff", " ", 1, "~"},      {"A", "\x7f", 1, "@"},
        {"", "key", 1, ""},         {"text", "", 1, "text"},  // no key, nothing to mix in
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vrk_sini_vigenere_ascii(c.text, c.key, c.direction), c.expected)
            << "'" << c.text << "' with '" << c.key << "'";
    }
}

// The texts use the base64 alphabet, which lies wholly inside 32..126. That matters because
// clamping loses information: a text with codes outside the range would not survive the round
// trip.
TEST(SiniCodec, VigenereDeciphersWhatItEnciphers) {
    const std::string key = sha1_hex("stats:games_nb" + std::string(kMixin));
    for (std::string_view text : {"MQ==", "Zm9vYmFy", "+/+/AZaz09==", "a"}) {
        const std::string enciphered = vrk_sini_vigenere_ascii(text, key, 1);
        EXPECT_EQ(enciphered.size(), text.size());
        EXPECT_EQ(vrk_sini_vigenere_ascii(enciphered, key, 0), text);
    }
}

TEST(SiniCodec, Base64BothWays) {
    // The rows cover the three possible tail lengths, and the ones with zero octets pass an
    // explicit length, since a plain C string would end at the first zero.
    const struct {
        std::string bytes, b64;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\x00\xfe", 3), "/wD+"},
        {std::string("\0", 1), "AA=="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vrk_sini_bytes_to_b64(c.bytes), c.b64);
        EXPECT_EQ(vrk_sini_b64_to_bytes(c.b64), c.bytes) << c.b64;
    }
    // 256 octets are 85 groups of three and one left over, so this round trip also ends in a
    // padded group.
    std::string every_octet;
    for (int i = 0; i < 256; ++i) every_octet.push_back(static_cast<char>(i));
    EXPECT_EQ(vrk_sini_b64_to_bytes(vrk_sini_bytes_to_b64(every_octet)), every_octet);
}

// A tail of two or three characters is decoded as if its pads were there, and "Zg=" shows that a
// half-finished padding counts as well.
TEST(SiniCodec, Base64DecodesGroupsWithoutTheirPads) {
    const struct {
        std::string unpadded, padded;
    } cases[] = {
        {"Zg", "Zg=="},          {"Zm8", "Zm8="}, {"Zm9vYg", "Zm9vYg=="},
        {"Zm9vYmE", "Zm9vYmE="}, {"Zg=", "Zg=="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vrk_sini_b64_to_bytes(c.unpadded), vrk_sini_b64_to_bytes(c.padded)) << c.unpadded;
    }
}

// Whole values print without decimals or an exponent, the rest with exactly two decimals. A result
// that comes out as zero carries no minus sign: -0.0 gives "0" and -0.001 gives "0.00".
TEST(SiniNumbers, TextFormOfNumbers) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {5, "5"},
        {-3, "-3"},
        {-0.0, "0"},
        {123456789, "123456789"},
        {1e15, "1000000000000000"},
        {0.5, "0.50"},
        {1.25, "1.25"},
        {-2.5, "-2.50"},
        {0.1 + 0.2, "0.30"},
        {-0.001, "0.00"},
        {0.1 * 30, "3"},  // a sum of steps that lands on a whole number counts as whole
    };
    for (const auto& c : cases) EXPECT_EQ(sini_number_text(c.value), c.text) << c.value;
}

// The text has to be a number from end to end, apart from surrounding white space; "12abc" gives
// 0, not 12. "nan" and "inf" give 0 too, although the C library's parsers accept them, so stored
// text cannot bring a non-finite value into the program.
TEST(SiniNumbers, NumberOfStoredText) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"5", 5}, {"-2", -2}, {"0.50", 0.5}, {" 7\n", 7}, {"+3", 3},  {"1e3", 1000},
        {"", 0},  {"abc", 0}, {"12abc", 0},  {"nan", 0},  {"inf", 0}, {"-", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(sini_text_number(c.text), c.value) << c.text;
}

// Numeric keys use the same text form as numeric values, so SiniKey(2.0) and SiniKey(2) name the
// same entry, while 2.5 becomes "2.50".
TEST(SiniNumbers, KeysTakeTextsAndNumbers) {
    const std::string owned = "stats";
    EXPECT_EQ(SiniKey("games_nb").text(), "games_nb");
    EXPECT_EQ(SiniKey(std::string_view("tips")).text(), "tips");
    EXPECT_EQ(SiniKey(owned).text(), "stats");
    EXPECT_EQ(SiniKey(1).text(), "1");
    EXPECT_EQ(SiniKey(7LL).text(), "7");
    EXPECT_EQ(SiniKey(2.0).text(), "2");
    EXPECT_EQ(SiniKey(2.5).text(), "2.50");
}

// Without an open map, writes and deletes are dropped, reads return the caller's default and
// existence tests return 0. The first pass has a state that never held a map, the second one whose
// map was closed.
TEST_F(StoreTest, ClosedStoreReadsDefaultsAndChangesNothing) {
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "never opened" : "after a close");
        vrk_sini_write_string(ctx, "s1", "v1", "new");
        vrk_sini_write_real(ctx, "s1", "v2", 5);
        vrk_sini_key_delete(ctx, "s1", "v1");
        EXPECT_EQ(vrk_sini_section_delete(ctx, "s1"), 0);
        EXPECT_EQ(vrk_sini_read_string(ctx, "s1", "v1", "default"), "default");
        EXPECT_EQ(vrk_sini_read_real(ctx, "s1", "v2", 10), 10);
        EXPECT_EQ(vrk_sini_key_exists(ctx, "s1", "v1"), 0);
        EXPECT_EQ(vrk_sini_section_exists(ctx, "s1"), 0);
        // Counts taken just before the extra close, so the checks show that closing a closed store
        // neither saves nor logs.
        const int saves = files.save_count();
        const std::size_t lines = log.lines.size();
        vrk_sini_close(ctx);
        EXPECT_EQ(files.save_count(), saves);
        EXPECT_EQ(log.lines.size(), lines);
        if (pass == 0) {
            EXPECT_FALSE(files.exists("settings"));
            // Sets up the second pass: this visit leaves a file behind and a closed store in front
            // of it.
            vrk_sini_open(ctx, "settings");
            vrk_sini_close(ctx);
        }
    }
}

TEST_F(StoreTest, NewFileGivesDefaultsUntilWritten) {
    vrk_sini_open(ctx, "settings");
    // Mode 1, the enciphering one, is what a file that does not exist yet starts with.
    EXPECT_EQ(state.vrk_sini_encoding, 1);
    EXPECT_EQ(state.vrk_ini_extra_key, kMixin);
    EXPECT_EQ(vrk_sini_read_string(ctx, "s1", "v1", "default"), "default");
    vrk_sini_write_string(ctx, "s1", "v1", "new");
    EXPECT_EQ(vrk_sini_read_string(ctx, "s1", "v1", "default"), "new");

    EXPECT_EQ(vrk_sini_read_string(ctx, "s1", "missing", ""), "");
    vrk_sini_write_string(ctx, "s1", "vs1", "");
    EXPECT_EQ(vrk_sini_read_string(ctx, "s1", "vs1", "default"), "");  // the empty value wins

    EXPECT_EQ(vrk_sini_read_real(ctx, "s1", "v2", 10), 10);
    vrk_sini_write_real(ctx, "s1", "v2", 5);
    EXPECT_EQ(vrk_sini_read_real(ctx, "s1", "v2", 10), 5);
    // The default is for absent entries only. "vs1" is present with empty text, and empty text
    // converts to 0, so the 10 is not used.
    EXPECT_EQ(vrk_sini_read_real(ctx, "s1", "vs1", 10), 0);  // empty text is no number

    // Numbers as sections and keys go in by their text form.
    vrk_sini_write_real(ctx, 1, 2.5, 3);
    // Looks in the map itself to pin the full key, section and key joined by ":", before reading
    // it back through the equivalent texts.
    EXPECT_EQ(map().count("1:2.50"), 1u);
    EXPECT_EQ(vrk_sini_read_real(ctx, "1", "2.50", 0), 3);
}

// The existence tests answer 1 or 0, whereas section_delete returns 0 even when it has removed
// entries, so its result does not tell whether there was anything to delete.
TEST_F(StoreTest, KeyAndSectionOperations) {
    vrk_sini_open(ctx, "settings");
    for (const char* section : {"s2", "s3"}) {
        for (const char* key : {"v1", "v2", "v3"}) vrk_sini_write_real(ctx, section, key, 5);
    }
    EXPECT_EQ(vrk_sini_key_exists(ctx, "s2", "v1"), 1);
    EXPECT_EQ(vrk_sini_section_exists(ctx, "s2"), 1);
    vrk_sini_key_delete(ctx, "s2", "v1");
    EXPECT_EQ(vrk_sini_key_exists(ctx, "s2", "v1"), 0);
    vrk_sini_key_delete(ctx, "s2", "v1");  // already gone: nothing happens

    EXPECT_EQ(vrk_sini_section_delete(ctx, "s2"), 0);
    for (const char* key : {"v1", "v2", "v3"}) {
        EXPECT_EQ(vrk_sini_key_exists(ctx, "s2", key), 0) << key;
        EXPECT_EQ(vrk_sini_key_exists(ctx, "s3", key), 1) << key;
    }
    EXPECT_EQ(vrk_sini_section_exists(ctx, "s2"), 0);
    EXPECT_EQ(vrk_sini_section_exists(ctx, "s3"), 1);
    EXPECT_EQ(vrk_sini_key_exists(ctx, "S3", "v1"), 0);  // case counts
}

// A section owns every full key that contains its name followed by ":", at any position. Deleting
// "s1" therefore takes "s1:k", "xs1:k" and "a:s1:b", but leaves "s10:k" and "s1x:k", where another
// character stands before the colon. Callers must choose section names that are not the tail of
// one another.
TEST_F(StoreTest, SectionMembershipIsContainment) {
    const struct {
        const char* section;
        std::vector<std::string> kept;
    } cases[] = {
        {"s1", {"s10:k", "s1x:k"}},  // also "xs1:k" and "a:s1:b" hold "s1:"
        {"xs1", {"a:s1:b", "s10:k", "s1:k", "s1x:k"}},
        {"s", {"a:s1:b", "s10:k", "s1:k", "s1x:k", "xs1:k"}},
        {"", {}},  // every full key holds ":"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        vrk_sini_open(ctx, "fresh");
        vrk_sini_write_string(ctx, "s1", "k", "v");
        vrk_sini_write_string(ctx, "xs1", "k", "v");
        vrk_sini_write_string(ctx, "s10", "k", "v");
        vrk_sini_write_string(ctx, "s1x", "k", "v");
        vrk_sini_write_string(ctx, "a", "s1:b", "v");
        vrk_sini_section_delete(ctx, c.section);
        std::vector<std::string> kept;
        // The expected lists follow the map's own order, in which "s10:k" comes before "s1:k"
        // because "0" sorts before ":". The mode entry is not among them, since a new file's mode
        // enters the map only at close.
        for (const auto& [f, v] : map()) kept.push_back(f);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(vrk_sini_section_exists(ctx, c.section), 0);
        // Dropping the map without a close means "fresh" never reaches the files, so the next case
        // starts from nothing again.
        state.vrk_sini_map.reset();  // abandoned, never saved
    }
    vrk_sini_open(ctx, "fresh");
    vrk_sini_write_string(ctx, "xs1", "k", "v");
    // The existence test uses the same containment rule: "s1" is reported although only "xs1:k"
    // was written.
    EXPECT_EQ(vrk_sini_section_exists(ctx, "s1"), 1);
}

TEST_F(StoreTest, ReopenedFileKeepsWhatWasClosed) {
    vrk_sini_open(ctx, "settings");
    vrk_sini_write_string(ctx, "s1", "v1", "new");
    vrk_sini_write_string(ctx, "s1", "vs1", "");
    vrk_sini_write_real(ctx, "s1", "v2", 5);
    for (const char* section : {"s2", "s3"}) {
        for (const char* key : {"v1", "v2", "v3"}) vrk_sini_write_real(ctx, section, key, 5);
    }
    // Deleted before the close, so the reopened file must show both that the deletion was saved
    // and that "s3" was not caught by it.
    vrk_sini_section_delete(ctx, "s2");
    reopen();

    EXPECT_EQ(state.vrk_sini_encoding, 1);
    EXPECT_EQ(vrk_sini_read_string(ctx, "s1", "v1", "default"), "new");
    EXPECT_EQ(vrk_sini_read_string(ctx, "s1", "vs1", "default"), "");
    EXPECT_EQ(vrk_sini_read_real(ctx, "s1", "v2", 0), 5);
    for (const char* key : {"v1", "v2", "v3"}) {
        EXPECT_EQ(vrk_sini_key_exists(ctx, "s2", key), 0) << key;
        EXPECT_EQ(vrk_sini_read_real(ctx, "s3", key, 0), 5) << key;
    }

    for (const char* section : {"s1", "s2", "s3"}) vrk_sini_section_delete(ctx, section);
    // What remains is the mode entry that close added and the reopening loaded. It shares the map
    // with the user's entries and is held as plain text.
    EXPECT_EQ(map(), (StringMap{{"VRK_SINI:ENCODING", "1"}}));
}

TEST_F(StoreTest, ChangesWithoutCloseAreLost) {
    vrk_sini_open(ctx, "settings");
    vrk_sini_write_string(ctx, "s1", "v1", "kept");
    vrk_sini_close(ctx);
    vrk_sini_open(ctx, "settings");
    vrk_sini_write_string(ctx, "s1", "v1", "lost");
    vrk_sini_open(ctx, "settings");  // abandons the open map unsaved
    EXPECT_EQ(vrk_sini_read_string(ctx, "s1", "v1", ""), "kept");
}

// In mode 1 a value goes through base64, then the cipher, then base64 again. "2" becomes the four
// characters "Mg==", the cipher keeps the length, and the second base64 turns four characters into
// eight. Values in section VRK_SINI stay plain, which lets open read the mode before it knows how
// to decode anything, and an empty value stays empty. Changing any of these forms would make
// existing files unreadable.
TEST_F(StoreTest, StoredFormsOfValues) {
    const struct {
        const char* section;
        const char* key;
        const char* value;
        const char* stored;
    } cases[] = {
        {"stats", "games_nb", "2", "XndTJA=="},
        {"s1", "v1", "new", "eSE6dA=="},
        {"options", "sfx", "1", "XWpNIg=="},
        {"VRK_SINI", "other", "plain", "plain"},
        {"stats", "empty", "", ""},
    };
    vrk_sini_open(ctx, "settings");
    for (const auto& c : cases) {
        vrk_sini_write_string(ctx, c.section, c.key, c.value);
        const std::string f = std::string(c.section) + ":" + c.key;
        EXPECT_EQ(map().at(f), c.stored) << f;
    }
    // The second half shows that the same stored forms also decode after a save and a load.
    reopen();
    for (const auto& c : cases) {
        EXPECT_EQ(vrk_sini_read_string(ctx, c.section, c.key, "default"), c.value) << c.key;
    }
}

// The cipher key is derived from the full entry key together with the mix-in, so equal values get
// different stored forms, and a stored text moved to another entry deciphers with the wrong key.
TEST_F(StoreTest, ValueCopiedUnderAnotherKeyDoesNotDecode) {
    vrk_sini_open(ctx, "settings");
    vrk_sini_write_real(ctx, "stats", "highscore", 42);
    vrk_sini_write_real(ctx, "stats", "games_nb", 42);
    EXPECT_NE(map().at("stats:highscore"), map().at("stats:games_nb"));

    // Goes around the write call, which would encipher the value for its new place, and plants the
    // raw stored text instead.
    state.vrk_sini_map->insert_or_assign("stats:games_nb", map().at("stats:highscore"));
    EXPECT_NE(vrk_sini_read_string(ctx, "stats", "games_nb", ""), "42");
    EXPECT_EQ(vrk_sini_read_string(ctx, "stats", "highscore", ""), "42");
}

// Entry keys are kept between visits, but never across a change of the mix-in: a file written
// by a build with another mix-in does not decode, however many visits came before.
TEST_F(StoreTest, EntryKeysFollowTheMixin) {
    const std::string_view other_mixin = "othermix";
    for (int visit = 0; visit < 3; ++visit) {
        vrk_sini_open(ctx, "settings");
        vrk_sini_write_real(ctx, "stats", "highscore", 40 + visit);
        EXPECT_EQ(vrk_sini_read_real(ctx, "stats", "highscore", 0), 40 + visit);
        vrk_sini_close(ctx);
    }
    const std::string stored = files.saved("settings")->at("stats:highscore");
    // Undoes the three layers by hand with the key the other mix-in would give: outer base64,
    // cipher, inner base64. The result is the garbled text that a correct read under that mix-in
    // must produce.
    const std::string under_other = vrk_sini_b64_to_bytes(vrk_sini_vigenere_ascii(
        vrk_sini_b64_to_bytes(stored), sha1_hex("stats:highscore" + std::string(other_mixin)), 0));
    // Without a difference here, the comparison below could not tell a key left over from the
    // earlier visits from a newly derived one.
    ASSERT_NE(under_other, "42");

    // Shares the state with ctx on purpose, so that entry keys kept from the three visits are
    // within reach when the mix-in changes.
    const SiniContext other{state, files, log, other_mixin};
    vrk_sini_open(other, "settings");
    EXPECT_EQ(vrk_sini_read_string(other, "stats", "highscore", ""), under_other);
    vrk_sini_write_real(other, "stats", "games_nb", 7);
    vrk_sini_close(other);
    vrk_sini_open(ctx, "settings");
    // The visit under the other mix-in saved the whole map, but an entry it did not write keeps
    // its stored text, so 40 + 2 still reads correctly here. The entry it did write is the one
    // that no longer decodes.
    EXPECT_EQ(vrk_sini_read_real(ctx, "stats", "highscore", 0), 42);
    EXPECT_NE(vrk_sini_read_real(ctx, "stats", "games_nb", 0), 7);
    vrk_sini_close(ctx);
}

// A file with entries but no mode is read as mode 0, where values are only base64. Close then
// records that mode, so the file is not taken for an enciphered one later, and the entry that was
// not rewritten keeps its stored text unchanged.
TEST_F(StoreTest, OlderFileWithoutModeIsPlainBase64AndGainsModeZero) {
    files.save("settings", {{"opt:a", "aGVsbG8="}});
    vrk_sini_open(ctx, "settings");
    EXPECT_EQ(state.vrk_sini_encoding, 0);
    EXPECT_EQ(log.lines, Lines{"OPEN INI FOUND: settings"});
    log.lines.clear();

    EXPECT_EQ(vrk_sini_read_string(ctx, "opt", "a", ""), "hello");
    vrk_sini_write_string(ctx, "opt", "b", "x");
    vrk_sini_close(ctx);
    // Mode 0 has log lines of its own, starting with "OLD". The last one of the write shows the
    // stored form, "eA==", even though it says DECODED.
    EXPECT_EQ(log.lines, (Lines{"OLD READ ENCODED: opt:a=aGVsbG8=", "OLD READ DECODED: opt:a=hello",
                                "OLD WRITE VAL: opt:b=x", "OLD WRITE VAL DECODED: opt:b=eA==",
                                "WRITE VRK_SINI: VRK_SINI:ENCODING=0", "CLOSE INI: "}));
    EXPECT_EQ(*files.saved("settings"),
              (StringMap{{"VRK_SINI:ENCODING", "0"}, {"opt:a", "aGVsbG8="}, {"opt:b", "eA=="}}));
}

// Only a mode of exactly 1 enciphers, and close must write back the same mode it read. With two
// decimals 0.999 would be saved as "1.00"; the next open would then take it for mode 1 and
// decipher values that were stored as plain base64.
TEST_F(StoreTest, StoredModeIsKeptAndOnlyOneEnciphers) {
    const struct {
        const char* stored;
        double mode;
        const char* value_form;  // how "v" is stored under that mode
    } cases[] = {
        {"1", 1, nullptr},
        {"0", 0, "dg=="},
        {"2", 2, "dg=="},
        {"-1", -1, "dg=="},
        {"0.50", 0.5, "dg=="},
        // Modes that two decimals would round to 1 (the fuzzer's find) or away from themselves.
        {"1.0000003", 1.0000003, "dg=="},
        {"0.999", 0.999, "dg=="},
        {"1e+300", 1e300, "dg=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        files.save("settings", {{"VRK_SINI:ENCODING", c.stored}});
        vrk_sini_open(ctx, "settings");
        EXPECT_EQ(state.vrk_sini_encoding, c.mode);
        vrk_sini_write_string(ctx, "o", "k", "v");
        // A null form marks the enciphering mode. There it is enough that the text differs from
        // plain base64, as the exact enciphered forms have a test of their own.
        if (c.value_form) {
            EXPECT_EQ(map().at("o:k"), c.value_form);
        } else {
            EXPECT_NE(map().at("o:k"), "dg==");
        }
        vrk_sini_close(ctx);
        EXPECT_EQ(files.saved("settings")->at("VRK_SINI:ENCODING"), c.stored);
    }
}

// Pins the full log of two typical visits. On the second one the mode line comes before "OPEN INI
// FOUND", because the mode is read out of the loaded map first.
TEST_F(StoreTest, LogLinesOfVisits) {
    // The boot visit on a first launch.
    vrk_sini_open(ctx, "settings");
    vrk_sini_write_real(ctx, "options", "sfx", 1);
    EXPECT_EQ(vrk_sini_read_real(ctx, "options", "sfx", 1), 1);
    vrk_sini_close(ctx);
    EXPECT_EQ(log.lines, (Lines{"OPEN INI NOT FOUND: settings", "WRITE VAL: options:sfx=1",
                                "WRITE ENCODED VAL: options:sfx=XWpNIg==",
                                "READ ENCODED: options:sfx=XWpNIg==", "READ DECODED: options:sfx=1",
                                "WRITE VRK_SINI: VRK_SINI:ENCODING=1", "CLOSE INI: "}));
    log.lines.clear();

    // A later visit: absent keys, empty values and existence tests write no lines.
    vrk_sini_open(ctx, "settings");
    EXPECT_EQ(vrk_sini_read_real(ctx, "stats", "games_nb", 1), 1);
    vrk_sini_write_string(ctx, "stats", "empty", "");
    EXPECT_EQ(vrk_sini_read_string(ctx, "stats", "empty", "x"), "");
    vrk_sini_key_exists(ctx, "stats", "empty");
    vrk_sini_section_delete(ctx, "achievements");
    // Taken right before the close, to show that close saves whether or not the visit changed a
    // value.
    const int saves = files.save_count();
    vrk_sini_close(ctx);
    EXPECT_EQ(files.save_count(), saves + 1);  // a visit that only read saves too
    EXPECT_EQ(log.lines, (Lines{"READ VRK_SINI: VRK_SINI:ENCODING=1", "OPEN INI FOUND: settings",
                                "WRITE VRK_SINI: VRK_SINI:ENCODING=1", "CLOSE INI: "}));
}

// A file that exists but does not pass its check logs both FOUND and NOT FOUND. It then acts like
// a found file without a mode, which gives mode 0, unlike a missing file, which gives mode 1. The
// next close overwrites it, so the earlier 9 is gone for good.
TEST_F(StoreTest, DamagedFileOpensEmptyInModeZeroAndIsReplaced) {
    vrk_sini_open(ctx, "settings");
    vrk_sini_write_real(ctx, "stats", "games_nb", 9);
    vrk_sini_close(ctx);
    files.plant_damaged("settings");
    log.lines.clear();

    vrk_sini_open(ctx, "settings");
    EXPECT_EQ(log.lines, (Lines{"OPEN INI FOUND: settings", "OPEN INI NOT FOUND: settings"}));
    EXPECT_EQ(state.vrk_sini_encoding, 0);
    EXPECT_TRUE(map().empty());
    EXPECT_EQ(vrk_sini_read_real(ctx, "stats", "games_nb", 1), 1);
    vrk_sini_close(ctx);
    EXPECT_EQ(*files.saved("settings"), (StringMap{{"VRK_SINI:ENCODING", "0"}}));
}

// Unreadable differs from damaged: the contents may be intact, so nothing is saved over them. The
// changes live on in the SiniState instead and carry over from visit to visit.
TEST_F(StoreTest, UnreadableFileIsLeftAloneAndTheLaunchPlaysOnWithDefaults) {
    vrk_sini_open(ctx, "settings");
    vrk_sini_write_real(ctx, "stats", "games_nb", 9);
    vrk_sini_close(ctx);
    files.plant_unreadable("settings", "Permission denied");
    const int saves = files.save_count();

    const std::string notice =
        "OPEN INI UNREADABLE: settings: Permission denied; playing on with defaults, the file is "
        "left as it is";
    for (int visit = 0; visit < 3; ++visit) {
        SCOPED_TRACE(visit);
        log.lines.clear();
        vrk_sini_open(ctx, "settings");
        if (visit == 0) {
            EXPECT_EQ(log.lines,
                      (Lines{"OPEN INI FOUND: settings", "OPEN INI NOT FOUND: settings", notice}));
        } else {
            // Later visits go on from the last one's map; the problem is not logged again.
            EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), notice), 0);
        }
        // The first visit gets the default 1 and writes 2, the second reads 2 and writes 3, and so
        // on; a map that was lost between visits would read 1 each time.
        EXPECT_EQ(vrk_sini_read_real(ctx, "stats", "games_nb", 1), 1 + visit);
        vrk_sini_write_real(ctx, "stats", "games_nb", 2 + visit);
        vrk_sini_close(ctx);
    }
    EXPECT_EQ(files.save_count(), saves) << "an unreadable file was saved over";
}

// While saves fail, the file keeps its 3 and the state carries the newer values: the four visits
// read 3, 4, 5, 6 and write 4, 5, 6, 7.
TEST_F(StoreTest, SaveFailuresAreLoggedOnceAndTheLaunchKeepsItsChanges) {
    vrk_sini_open(ctx, "settings");
    vrk_sini_write_real(ctx, "stats", "games_nb", 3);
    vrk_sini_close(ctx);
    files.fail_saves_with = "No space left on device";
    int failures = 0;
    for (int visit = 0; visit < 4; ++visit) {
        vrk_sini_open(ctx, "settings");
        EXPECT_EQ(vrk_sini_read_real(ctx, "stats", "games_nb", 1), 3 + visit);
        vrk_sini_write_real(ctx, "stats", "games_nb", 4 + visit);
        vrk_sini_close(ctx);
    }
    for (const std::string& line : log.lines)
        failures += line ==
                    "CLOSE INI NOT SAVED: settings: No space left on device; the previous file "
                    "is kept";
    EXPECT_EQ(failures, 1);
    // A separate state has none of the carried changes, so it sees what the file really holds.
    SiniState fresh;
    SiniContext fresh_ctx{fresh, files, log, kMixin};
    vrk_sini_open(fresh_ctx, "settings");
    EXPECT_EQ(vrk_sini_read_real(fresh_ctx, "stats", "games_nb", 1), 3) << "the previous file";
    // Leaves without a close, so that this reader does not try to save the old contents.
    fresh.vrk_sini_map.reset();

    // Space again: the next close saves everything, and a later failure is news again.
    files.fail_saves_with.clear();
    vrk_sini_open(ctx, "settings");
    // Nothing is written in this visit; the 7 read below comes from the carried map that this
    // close finally saved.
    vrk_sini_close(ctx);
    vrk_sini_open(fresh_ctx, "settings");
    EXPECT_EQ(vrk_sini_read_real(fresh_ctx, "stats", "games_nb", 1), 7);
    fresh.vrk_sini_map.reset();
    files.fail_saves_with = "Read-only file system";
    log.lines.clear();
    vrk_sini_open(ctx, "settings");
    vrk_sini_close(ctx);
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(),
                        "CLOSE INI NOT SAVED: settings: Read-only file system; the previous file "
                        "is kept"),
              log.lines.end());
}

// A disk that frees up: the first save that reaches the file again says so, once; saves that
// never failed say nothing.
TEST_F(StoreTest, TheFirstSaveAfterFailuresIsLoggedOnce) {
    const std::string again = "CLOSE INI SAVED AGAIN: settings: saves reach the file again";
    // Runs n complete visits on a cleared log and returns how often the recovery line appeared, so
    // each call counts its own batch alone.
    auto visits = [&](int n) {
        log.lines.clear();
        for (int i = 0; i < n; ++i) {
            vrk_sini_open(ctx, "settings");
            vrk_sini_write_real(ctx, "stats", "games_nb", 10 + i);
            vrk_sini_close(ctx);
        }
        return std::count(log.lines.begin(), log.lines.end(), again);
    };
    EXPECT_EQ(visits(3), 0);
    files.fail_saves_with = "No space left on device";
    EXPECT_EQ(visits(3), 0);
    files.fail_saves_with.clear();
    EXPECT_EQ(visits(3), 1);
    // Both searches return the first match, so the recovery line has to stand before the first
    // visit's closing line, not merely somewhere in the batch.
    EXPECT_LT(std::find(log.lines.begin(), log.lines.end(), again),
              std::find(log.lines.begin(), log.lines.end(), "CLOSE INI: "))
        << "said by the first visit that saved";
    EXPECT_EQ(visits(3), 0);
    // The end of the launch says nothing new either.
    log.lines.clear();
    // The last close reached the file, so the flush has nothing pending and must stay silent.
    sini_flush(ctx);
    EXPECT_TRUE(log.lines.empty());
}

// Fixture for visits on a real folder. The members depend on each other from top to bottom, and
// C++ initializes them in declaration order, so they cannot be rearranged. The folder "saves" is
// not created here; the first successful save makes it.
class StoreOnDiskTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    fs::path dir = tmp.path() / "saves";
    FileKey key = *file_key_from_hex(std::string(64, 'a'));
    DirectorySecureMapFiles files{dir, key};
    SiniState state;
    RecordingLog log;
    SiniContext ctx{state, files, log, kMixin};

    void visit_writing_stats() {
        vrk_sini_open(ctx, "settings");
        vrk_sini_write_real(ctx, "stats", "highscore", 123456789);
        vrk_sini_write_string(ctx, "tips", "activated", "Zm9v");
        vrk_sini_close(ctx);
    }
    // Reads the raw bytes, in binary mode so that none are translated. A file that cannot be
    // opened gives an empty string.
    std::string file_text() {
        std::ifstream in(dir / "settings", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(StoreOnDiskTest, FileHoldsNoKeyOrValueAsText) {
    visit_writing_stats();
    const std::string text = file_text();
    // An empty text contains none of the searched words, so without this check a missing file
    // would pass the test.
    ASSERT_FALSE(text.empty());
    vrk_sini_open(ctx, "settings");
    std::vector<std::string> secrets = {"stats", "highscore", "123456789", "tips",
                                        "Zm9v",  "VRK_SINI",  "ENCODING"};
    for (const auto& [f, stored] : *state.vrk_sini_map) {
        // Stored texts of one or two characters, such as the mode's "1", could turn up in the
        // file's bytes by chance.
        if (stored.size() > 2) secrets.push_back(stored);
    }
    for (const auto& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    // Shows that the values are in the file after all, and are just not visible as text.
    EXPECT_EQ(vrk_sini_read_real(ctx, "stats", "highscore", 0), 123456789);
}

// Four ways to fail the check: one flipped bit in the middle byte, a missing last byte, a
// well-formed file written under a key that differs in one bit, and plain text. All of them must
// end like a damaged file, opened empty in mode 0 and replaced at close.
TEST_F(StoreOnDiskTest, FilesThatFailTheirCheckOpenEmptyAndAreReplaced) {
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"damaged",
         [&] {
             std::string t = file_text();
             t[t.size() / 2] ^= 0x10;
             // The temporary stream is closed at the end of the statement, so the changed bytes
             // are in the file before the store opens it.
             std::ofstream(dir / "settings", std::ios::binary) << t;
         }},
        {"truncated",
         [&] {
             const std::string t = file_text();
             std::ofstream(dir / "settings", std::ios::binary) << t.substr(0, t.size() - 1);
         }},
        {"foreign",
         [&] {
             FileKey other = key;
             other[0] ^= 1;
             DirectorySecureMapFiles(dir, other).save("settings", {{"VRK_SINI:ENCODING", "1"}});
         }},
        {"not ours", [&] { std::ofstream(dir / "settings") << "[stats]\nhighscore=5\n"; }},
    };
    for (const auto& [what, spoil] : cases) {
        SCOPED_TRACE(what);
        visit_writing_stats();
        spoil();
        log.lines.clear();

        vrk_sini_open(ctx, "settings");
        EXPECT_EQ(log.lines, (Lines{"OPEN INI FOUND: settings", "OPEN INI NOT FOUND: settings"}));
        EXPECT_EQ(state.vrk_sini_encoding, 0);
        EXPECT_EQ(vrk_sini_read_real(ctx, "stats", "highscore", 0), 0);
        vrk_sini_close(ctx);
        EXPECT_EQ(files.load("settings"), (StringMap{{"VRK_SINI:ENCODING", "0"}}));
        // Otherwise the next case would begin with this one's mode 0 file, and its spoiled file
        // would no longer come from an enciphered one.
        fs::remove(dir / "settings");
    }
}

// Whatever sits where the file should be and cannot be read, it stays exactly as it was.
TEST_F(StoreOnDiskTest, FilesThatCannotBeReadAreLeftAlone) {
    // One obstacle in the file's place: plant puts it there, and reason is the wording the log
    // line must quote.
    struct Case {
        std::string what;
        // A failed ASSERT inside a plant returns from the lambda only; the loop still goes on to
        // its checks.
        std::function<void()> plant;
        const char* reason;
    };
    // The pipe has no writer, and an ordinary blocking open for reading would wait for one
    // forever, so the store has to look at the kind of file before it reads.
    std::vector<Case> cases = {
        {"a folder", [&] { fs::create_directories(dir / "settings" / "inside"); },
         "Is a directory"},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo((dir / "settings").c_str(), 0600), 0); },
         "not a regular file"},
        {"a link to a folder",
         [&] {
             // Placed outside the saves folder, so that the link is the only entry there when the
             // entries are counted.
             fs::create_directories(tmp.path() / "elsewhere");
             fs::create_symlink(tmp.path() / "elsewhere", dir / "settings");
         },
         "Is a directory"},
    };
    // Root reads any file whatever its mode; the permission case then needs another user,
    // which the save fault test covers.
    if (::geteuid() != 0) {
        cases.push_back({"a file of mode 000",
                         [&] {
                             visit_writing_stats();
                             fs::permissions(dir / "settings", fs::perms::none);
                         },
                         "Permission denied"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.plant();
        // symlink_status does not follow links, so a link that was replaced by a file or a folder
        // would show as a change of type.
        const auto before = fs::symlink_status(dir / "settings").type();
        // A state used for an earlier case would carry its unsaved map along and read 99 here
        // instead of the default.
        SiniState fresh;
        // Cleared after the plant, since the mode 000 case makes a complete visit of its own and
        // logs it.
        log.lines.clear();
        SiniContext fresh_ctx{fresh, files, log, kMixin};
        vrk_sini_open(fresh_ctx, "settings");
        EXPECT_EQ(vrk_sini_read_real(fresh_ctx, "stats", "highscore", 0), 0);
        vrk_sini_write_real(fresh_ctx, "stats", "highscore", 99);
        vrk_sini_close(fresh_ctx);
        ASSERT_GE(log.lines.size(), 3u);
        EXPECT_EQ(log.lines[0], "OPEN INI FOUND: settings");
        EXPECT_EQ(log.lines[1], "OPEN INI NOT FOUND: settings");
        EXPECT_EQ(log.lines[2], std::string("OPEN INI UNREADABLE: settings: ") + c.reason +
                                    "; playing on with defaults, the file is left as it is");
        EXPECT_EQ(fs::symlink_status(dir / "settings").type(), before);
        // The obstacle must be the only entry, which also rules out a temporary file left behind
        // by a save attempt.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
            << "something was written beside it";
        std::error_code ec;  // so that the folder can go, mode 000 or not
        fs::permissions(dir / "settings", fs::perms::owner_all, fs::perm_options::add, ec);
    }
}

// File layer whose last step, putting the finished temporary file in the target's place, can be
// made to fail on demand. With fail set the base class is not called, so the target stays as it
// was.
class FailingSave : public DirectorySecureMapFiles {
public:
    using DirectorySecureMapFiles::DirectorySecureMapFiles;
    bool fail = false;

protected:
    bool replace_file(const fs::path& temp, const fs::path& target) override {
        return !fail && DirectorySecureMapFiles::replace_file(temp, target);
    }
};

// The same promise as with the in-memory files, now with a real file: 7 is saved, then three
// visits write 8, 9 and 10 that cannot be put in place.
TEST_F(StoreOnDiskTest, CloseThatCannotSaveKeepsTheOldFile) {
    FailingSave failing(dir, key);
    SiniContext failing_ctx{state, failing, log, kMixin};
    vrk_sini_open(failing_ctx, "settings");
    vrk_sini_write_real(failing_ctx, "stats", "highscore", 7);
    vrk_sini_close(failing_ctx);

    failing.fail = true;
    for (int visit = 0; visit < 3; ++visit) {
        log.lines.clear();
        vrk_sini_open(failing_ctx, "settings");
        vrk_sini_write_real(failing_ctx, "stats", "highscore", 8 + visit);
        vrk_sini_close(failing_ctx);
        // A close ends the visit even if its save fails; callers do not have to close again, and
        // the closing line is still the last one logged.
        EXPECT_FALSE(state.vrk_sini_map);
        EXPECT_EQ(log.lines.back(), "CLOSE INI: ");
        // Said once, not at every visit while it lasts.
        const std::string failure =
            "CLOSE INI NOT SAVED: settings: the file could not be put in place; the previous "
            "file is kept";
        EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), failure), visit == 0 ? 1 : 0);
    }
    // The file keeps the last map that reached it...
    SiniState fresh;
    SiniContext fresh_ctx{fresh, files, log, kMixin};
    vrk_sini_open(fresh_ctx, "settings");
    EXPECT_EQ(vrk_sini_read_real(fresh_ctx, "stats", "highscore", 0), 7);
    fresh.vrk_sini_map.reset();
    // ...while this launch goes on from what it could not save, and saves it once it can.
    failing.fail = false;
    vrk_sini_open(failing_ctx, "settings");
    // 10 is the last of the three unsaved values; the file itself still holds 7 at this point.
    EXPECT_EQ(vrk_sini_read_real(failing_ctx, "stats", "highscore", 0), 10);
    vrk_sini_close(failing_ctx);
    vrk_sini_open(fresh_ctx, "settings");
    EXPECT_EQ(vrk_sini_read_real(fresh_ctx, "stats", "highscore", 0), 10);
}

TEST_F(StoreOnDiskTest, PathLikeNamesWriteNothing) {
    // Each name would lead out of the folder or to something other than a direct entry of it.
    // Joining a path with an absolute one such as "/tmp/settings" drops the folder altogether, and
    // "../settings" would land beside it.
    for (const char* name : {"../settings", "sub/settings", "/tmp/settings", "..", ""}) {
        SCOPED_TRACE(name);
        log.lines.clear();
        vrk_sini_open(ctx, name);
        EXPECT_EQ(log.lines, Lines{std::string("OPEN INI NOT FOUND: ") + name});
        vrk_sini_write_real(ctx, "stats", "highscore", 5);
        vrk_sini_close(ctx);
    }
    // Even the saves folder must not appear: a name that is turned down has to be stopped before
    // the save prepares its place.
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(fs::exists(tmp.path() / "settings"));
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 0);
}

}  // namespace
}  // namespace gx
