/*
 * Builds small sound banks in memory, exports them to a temporary folder and checks the resulting
 * WAV files byte by byte. The bytes are decoded here by small little-endian helpers at fixed
 * header offsets, so the check does not lean on the code under test. Each test works in a folder
 * named after it, which is removed before and after the run. A second test makes the export fail
 * and looks at the message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/audio/wav.h"

namespace {

// Binary mode keeps the bytes as written on platforms that translate line ends. A file that cannot
// be opened gives an empty vector, which the size check then reports.
std::vector<unsigned char> read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The top byte is cast first because a byte promotes to int, and 0x80 or more shifted by 24 would
// reach the sign bit. Bytes 88 58 01 00 in hex give 88200.
std::uint32_t u32(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t u16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::int16_t s16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::int16_t>(u16(b, at));
}
// Chunk names have no terminating zero, so the length of 4 is given.
std::string tag(const std::vector<unsigned char>& b, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

class WavExport : public testing::Test {
protected:
    // The folder is only cleared and not created, so the export has to make the whole path itself.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("gorlax_wav_" +
               std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(WavExport, WritesOneValidFilePerSound) {
    gx::SoundBank bank;
    gx::Sound a;
    a.number = 3;
    a.samples = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.0f};
    bank.add(a);
    gx::Sound b;
    b.number = 12;
    b.samples.assign(1000, 0.25f);
    bank.add(b);
    gx::Sound empty;
    empty.number = 7;
    bank.add(empty);

    std::string error;
    ASSERT_TRUE(gx::export_sound_bank(bank, dir / "deeper", error)) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "deeper" / "7.wav")) << "empty sounds are skipped";

    struct Expect {
        const char* file;
        std::size_t samples;
    };
    for (Expect e : {Expect{"3.wav", 6}, Expect{"12.wav", 1000}}) {
        SCOPED_TRACE(e.file);
        auto f = read_file(dir / "deeper" / e.file);
        // Checked first, as the reads below have no bounds check: a 44-byte header and two bytes
        // per sample, so 56 bytes for six samples.
        ASSERT_EQ(f.size(), 44 + 2 * e.samples);
        EXPECT_EQ(tag(f, 0), "RIFF");
        // The RIFF size leaves out the tag and the size field themselves, 8 bytes in all.
        EXPECT_EQ(u32(f, 4), f.size() - 8);
        EXPECT_EQ(tag(f, 8), "WAVE");
        EXPECT_EQ(tag(f, 12), "fmt ");
        EXPECT_EQ(u32(f, 16), 16u);
        EXPECT_EQ(u16(f, 20), 1);  // PCM
        EXPECT_EQ(u16(f, 22), 1);  // mono
        EXPECT_EQ(u32(f, 24), 44100u);
        // Bytes per second: 44100 samples of 2 bytes.
        EXPECT_EQ(u32(f, 28), 88200u);
        EXPECT_EQ(u16(f, 32), 2);
        EXPECT_EQ(u16(f, 34), 16);
        EXPECT_EQ(tag(f, 36), "data");
        EXPECT_EQ(u32(f, 40), 2 * e.samples);
    }
    auto f = read_file(dir / "deeper" / "3.wav");
    const std::int16_t expected[] = {0, 16384, -16384, 32767, -32767, 32767};  // 2.0 is clamped
    // Half of 32767 is 16383.5, so a difference of 1 allows for either way of rounding.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(s16(f, 44 + 2 * i), expected[i], 1) << i;
}

TEST_F(WavExport, ReportsAFolderItCannotMake) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "a_file") << "x";
    gx::SoundBank bank;
    gx::Sound a;
    a.number = 1;
    a.samples = {0.1f};
    bank.add(a);
    std::string error;
    // A plain file stands where a parent folder is needed, so the path cannot be created.
    EXPECT_FALSE(gx::export_sound_bank(bank, dir / "a_file" / "sub", error));
    EXPECT_NE(error.find("a_file"), std::string::npos) << error;
}

}  // namespace
