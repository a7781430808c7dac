#pragma once
// Writes the bank out as WAV files, for listening to the sounds outside the game.
#include <filesystem>
#include <span>
#include <string>

#include "runtime/audio/synth.h"

namespace gx {

// 16-bit PCM mono WAV at the bank's rate, of samples as the bank keeps them or of levels (each
// rounded as the bank rounds it). False with a reason in `error` when it cannot write.
bool write_wav(const std::filesystem::path& file, std::span<const Pcm> samples, int sample_rate,
               std::string& error);
bool write_wav(const std::filesystem::path& file, std::span<const float> samples, int sample_rate,
               std::string& error);

// Writes "<number>.wav" for every non-empty sound into `dir`, creating it when missing.
bool export_sound_bank(const SoundBank& bank, const std::filesystem::path& dir, std::string& error);

}  // namespace gx
