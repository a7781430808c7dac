#pragma once
// The command line of gorlax.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/services.h"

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

// What a program of gorlax has besides the headless game. The desktop build's has all of it; a
// build configured with -DGORLAX_WINDOW=OFF has none, and gorlax for Node.js the screenshots.
struct BuildParts {
    bool window = true;          // the window and its sound device (SDL)
    bool screenshots = true;     // --screenshot and the screenshot key headless (SDL's renderer)
    bool backend_client = true;  // records sent to a Parse Server (libcurl)
    const char* name = "this build";  // how the messages call a build that lacks something
};

bool parse_options(int argc, char** argv, Options& out, std::string& error);
std::string usage(const BuildParts& parts = {});
// Why this program cannot do what `opt` asks, `backend_named` telling whether the environment
// names a backend to send records to; empty when it can.
std::string missing_part(const Options& opt, const BuildParts& parts, bool backend_named);

int export_sounds(const std::string& dir);

}  // namespace gx::app
