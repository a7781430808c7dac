/*
 * Builds a complete WAV file in memory, header first and samples after it, and writes it to disk
 * in one go. Float levels are first turned into Pcm and then take the same path as bank samples,
 * so both give the same file layout. The bank export writes one such file per sound number and
 * stops at the first failure, leaving the files already written in place.
 */
#include "runtime/audio/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <system_error>
#include <vector>

namespace gx {

namespace {

void put16(std::vector<char>& b, std::uint16_t v) {
    b.push_back(static_cast<char>(v & 0xff));
    b.push_back(static_cast<char>(v >> 8));
}

void put32(std::vector<char>& b, std::uint32_t v) {
    // Low byte first, as WAV requires whatever the host's byte order: 44100 (0xAC44) becomes 44 AC
    // 00 00.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void put_tag(std::vector<char>& b, const char* tag) {
    // Copies exactly four characters, so a shorter tag needs padding, as in "fmt ".
    b.insert(b.end(), tag, tag + 4);
}

}  // namespace

bool write_wav(const std::filesystem::path& file, std::span<const float> samples, int sample_rate,
               std::string& error) {
    std::vector<Pcm> pcm(samples.size());
    std::transform(samples.begin(), samples.end(), pcm.begin(), to_pcm);
    return write_wav(file, pcm, sample_rate, error);
}

bool write_wav(const std::filesystem::path& file, std::span<const Pcm> samples, int sample_rate,
               std::string& error) {
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<char> b;
    b.reserve(44 + data_bytes);
    put_tag(b, "RIFF");
    // The RIFF size leaves out its own 8-byte tag and size field: 44 header bytes minus 8 is 36.
    put32(b, 36 + data_bytes);
    put_tag(b, "WAVE");
    put_tag(b, "fmt ");
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, 1);  // mono
    put32(b, static_cast<std::uint32_t>(sample_rate));
    // Bytes per second, at two bytes per mono sample: 44100 Hz gives 88200.
    put32(b, static_cast<std::uint32_t>(sample_rate) * 2);
    put16(b, 2);   // block align
    put16(b, 16);  // bits
    put_tag(b, "data");
    put32(b, data_bytes);
    for (Pcm s : samples) put16(b, static_cast<std::uint16_t>(s));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot write " + file.string();
        return false;
    }
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
    // Closing flushes the buffered bytes, so a full disk shows in the stream state only if it is
    // tested afterwards.
    out.close();
    if (!out) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

bool export_sound_bank(const SoundBank& bank, const std::filesystem::path& dir,
                       std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot create " + dir.string() + ": " + ec.message();
        return false;
    }
    for (int n : bank.numbers())
        if (!write_wav(dir / (std::to_string(n) + ".wav"), bank.samples(n), bank.sample_rate(),
                       error))
            return false;
    return true;
}

}  // namespace gx
