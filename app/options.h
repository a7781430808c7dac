#pragma once
// The command line of gorlax.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/audio.h"
#include "runtime/debug_log.h"
#include "runtime/services.h"

namespace gx {
class SoundBank;
}  // namespace gx

namespace gx::app {

struct Screenshot {
    std::uint64_t frame = 0;
    std::string path;
};

struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool fullscreen = false;
    std::optional<std::uint64_t> frames;
    std::optional<std::uint32_t> seed;
    std::optional<std::string> save_dir;
    std::optional<std::string> log;
    Platform platform = Platform::linux;
    bool browser = false;
    std::optional<std::pair<double, double>> display;
    std::optional<std::string> script;
    bool autoplay = false;
    std::vector<Screenshot> screenshots;
    std::optional<std::string> report;
    std::optional<std::string> trace;
    bool trace_draw = false;
    std::optional<std::string> export_sounds;
    std::optional<std::string> proof_out;     // folder for each game over's proof
    std::optional<std::string> verify_proof;  // a proof file to verify
    bool verify_proofs = false;               // the verifier worker on standard input
    bool sim_id = false;
    std::optional<std::string> leaderboard_name;  // sign in to the leaderboard as this name
};

bool parse_options(int argc, char** argv, Options& out, std::string& error);
const char* usage();

// Headless: a recorder on simulated time. In a window: the sound device playing `bank`, opened
// by open_audio once the first picture is up (silence with one log line when there is none).
std::unique_ptr<AudioOut> make_audio(bool headless, DebugLog& log,
                                     std::shared_ptr<const SoundBank> bank);
// Opens the sound device of a window's make_audio output; anything else is left as is.
void open_audio(AudioOut* audio);
int export_sounds(const std::string& dir);

}  // namespace gx::app
