// The verifier on the command line: --proof-out writes the proofs of a headless run's game
// overs, --verify-proof judges one file by its exit status, and the --verify-proofs worker
// answers every request line in order, whatever the line holds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/verifier.h"
#include "proof/proof.h"
#include "support/cli.h"
#include "support/temp_dir.h"

namespace gx {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using test::Outcome;
using test::slurp;

// This build's own program, whatever GORLAX_TEST_PROGRAM names.
Outcome run(const std::string& args) {
    return test::run(args, "", GORLAX_EXE);
}

// Scripted presses low on a phone's 540 x 1170 view: they start runs, jump now and then and
// restart after each game over, so a few thousand frames hold several runs.
std::string press_script() {
    std::string s;
    int step = 17;
    // Nothing here is random, so each call gives the same script. Frame 300 gives "300 press 230
    // 950": 300 % 190 is 110, added to 120, and 300 % 150 is 0. x stays within 120 to 309 and y
    // within 950 to 1099, inside the view.
    for (int f = 300; f < 4000; f += step) {
        s += std::to_string(f) + " press " + std::to_string(120 + f % 190) + " " +
             std::to_string(950 + f % 150) + "\n";
        // Varies the gap between 7 and 47 frames. The loop adds the new step, not the old one: 17
        // becomes 7 + 122 % 41 = 47, so the second press is at frame 347; then 47 becomes 11,
        // which puts the third at 358.
        step = 7 + (step * 7 + 3) % 41;
    }
    return s;
}

// SetUp runs the whole headless game again for each test, in that test's own directory, and reads
// the proofs back. proofs[i] is the text of proof-(i+1).json: the files count from 1, the vector
// from 0.
class Verifier : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before the program opens it.
        std::ofstream(dir.path() / "presses.txt") << press_script();
        Outcome made =
            run("--headless --seed 23 --frames 4000 --platform android --display "
                "1080x2340 --save-dir " +
                (dir.path() / "save").string() + " --log " + (dir.path() / "log").string() +
                " --script " + (dir.path() / "presses.txt").string() + " --proof-out " +
                (dir.path() / "proofs").string());
        ASSERT_EQ(made.status, 0) << made.out;
        for (int n = 1; fs::exists(proof_path(n)); ++n) proofs.push_back(slurp(proof_path(n)));
        // The tests index proofs[0] and proofs[1]. A fatal failure in SetUp keeps the test body
        // from running, so neither index can be out of range.
        ASSERT_GE(proofs.size(), 2u);
    }
    fs::path proof_path(int n) const {
        return dir.path() / "proofs" / ("proof-" + std::to_string(n) + ".json");
    }
    test::TempDir dir;
    std::vector<std::string> proofs;
};

TEST_F(Verifier, EachGameOverOfAHeadlessRunLeavesAProofThatVerifies) {
    for (std::size_t i = 0; i < proofs.size(); ++i) {
        const std::string& text = proofs[i];
        ASSERT_FALSE(text.empty());
        // The first line end found must also be the last character, which rules out both a second
        // line and a missing end.
        EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line, with its end";
        json j = json::parse(text);
        EXPECT_EQ(j["format"], 1);
        EXPECT_EQ(j["sim"], proof::simulation_id());
        EXPECT_EQ(j["platform"], "android");
        Outcome v = run("--verify-proof " + proof_path(static_cast<int>(i) + 1).string());
        EXPECT_EQ(v.status, 0) << v.out;
        json verdict = json::parse(v.out);
        // Comparing whole objects also fails on a member too many in the verdict.
        EXPECT_EQ(verdict, (json{{"ok", true}, {"score", j["score"]}, {"frames", j["frames"]}}));
    }
    Outcome sim = run("--sim-id");
    EXPECT_EQ(sim.status, 0);
    EXPECT_EQ(sim.out, std::string(proof::simulation_id()) + "\n");
}

TEST_F(Verifier, ARefusedProofExitsOneAndAFileThatCannotBeReadTwo) {
    json raised = json::parse(proofs[0]);
    // Only the claimed score changes; the rest of the proof stays as recorded, so the replay must
    // contradict it.
    raised["score"] = raised["score"].get<int>() + 1;
    std::ofstream(dir.path() / "raised.json") << raised.dump();
    Outcome v = run("--verify-proof " + (dir.path() / "raised.json").string());
    EXPECT_EQ(v.status, 1) << v.out;
    json verdict = json::parse(v.out);
    EXPECT_EQ(verdict["ok"], false);
    // rfind from position 0 can match only at the start, so this checks how the reason begins and
    // leaves the scores after it open.
    EXPECT_EQ(verdict["reason"].get<std::string>().rfind("the replay scores", 0), 0u) << v.out;

    // Status 1 means a proof was read and refused. Status 2 covers the cases with no verdict: a
    // missing file, a directory, no file name, or options that may not be combined.
    const struct {
        std::string args;
        int status;
    } cases[] = {
        {"--verify-proof " + (dir.path() / "missing.json").string(), 2},
        {"--verify-proof " + dir.path().string(), 2},
        {"--verify-proof", 2},
        {"--verify-proof " + proof_path(1).string() + " --headless", 2},
        {"--verify-proofs --frames 10", 2},
        {"--verify-proofs --verify-proof " + proof_path(1).string(), 2},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.args).status, c.status) << c.args;
}

TEST_F(Verifier, TheWorkerAnswersEveryLineInOrderAndGoesOn) {
    json raised = json::parse(proofs[0]);
    raised["score"] = raised["score"].get<int>() + 1;
    json another = json::parse(proofs[1]);
    another["sim"] = "feedfacefeedfacefeed";
    // The proof without its line end; dump() below escapes its quotes, as it travels as a string
    // inside the request.
    std::string good = proofs[1].substr(0, proofs[1].size() - 1);
    // Nine requests, good and bad mixed, so that a refusal must not stop or shift the answers
    // after it. One ends in CR LF, one carries 3,145,728 characters of proof, and the last has no
    // line end yet must still be answered.
    std::string input = json{{"id", "first"}, {"proof", good}}.dump() + "\n" +
                        json{{"id", "raised"}, {"proof", raised.dump()}}.dump() + "\n" +
                        "not json at all\n" + json{{"proof", good}}.dump() + "\n" +
                        json{{"id", "no proof"}}.dump() + "\r\n" +
                        json{{"id", 7}, {"proof", good}}.dump() + "\n" +
                        json{{"id", "huge"}, {"proof", std::string(3 << 20, 'x')}}.dump() + "\n" +
                        json{{"id", "other version"}, {"proof", another.dump()}}.dump() + "\n" +
                        json{{"id", "\"quoted\" \u00e9"}, {"proof", good}}.dump();  // no line end
    std::istringstream in(input);
    std::ostringstream out;
    EXPECT_EQ(app::verify_proofs(in, out), 0);
    std::vector<json> answers;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) answers.push_back(json::parse(line));
    json first = json::parse(good);
    // Fatal, since the checks below index up to answers[8].
    ASSERT_EQ(answers.size(), 9u) << out.str();
    EXPECT_EQ(answers[0], (json{{"id", "first"},
                                {"ok", true},
                                {"score", first["score"]},
                                {"frames", first["frames"]}}));
    EXPECT_EQ(answers[1]["id"], "raised");
    EXPECT_EQ(answers[1]["ok"], false);
    // line counts from 0, and a nullptr id stands for JSON null. The numeric id 7 counts as no id,
    // and the oversized request gets null although it names one; a request that lacks only its
    // proof keeps its place but also gets null.
    const struct {
        std::size_t line;
        json id;
        const char* reason;
    } refused[] = {
        {2, nullptr, "malformed request: not a JSON object"},
        {3, nullptr, "malformed request: no \"id\" string"},
        {4, nullptr, "malformed request: no \"proof\" string"},
        {5, nullptr, "malformed request: no \"id\" string"},
        {6, nullptr, "malformed request: too large"},
        {7, "other version", "made by another game version (sim feedfacefeedfacefeed)"},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(answers[r.line]["id"], r.id) << r.line;
        EXPECT_EQ(answers[r.line]["ok"], false) << r.line;
        EXPECT_EQ(answers[r.line]["reason"], r.reason) << r.line;
    }
    EXPECT_EQ(answers[8]["id"], "\"quoted\" \u00e9");
    EXPECT_EQ(answers[8]["ok"], true);
}

// The worker answers a request as soon as its line is in, with the next one still to come: a
// server keeps it running and waits for each answer before it writes more.
TEST_F(Verifier, TheWorkerAnswersEachLineBeforeTheNextComes) {
    int to_worker[2], from_worker[2];
    ASSERT_EQ(pipe(to_worker), 0);
    ASSERT_EQ(pipe(from_worker), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(to_worker[0], 0);
        dup2(from_worker[1], 1);
        // If the worker kept this write end, its own input would never reach an end when the
        // parent closes its copy.
        close(to_worker[1]);
        close(from_worker[0]);
        execl(GORLAX_EXE, GORLAX_EXE, "--verify-proofs", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves without running the exit handlers or
        // flushing the buffers copied from the test process.
        _exit(127);
    }
    close(to_worker[0]);
    // With this copy open the parent would itself be a writer, and the last fgets would wait
    // forever instead of seeing the end.
    close(from_worker[1]);
    FILE* answers = fdopen(from_worker[0], "r");
    std::string good = proofs[0].substr(0, proofs[0].size() - 1);
    for (const char* id : {"one", "two"}) {
        std::string line = json{{"id", id}, {"proof", good}}.dump() + "\n";
        ASSERT_EQ(write(to_worker[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
        char buf[1024];
        // Blocks until a whole line is in. The second request is not yet written when the first
        // answer is read, so a worker that held its answer back for more input would hang here.
        ASSERT_NE(fgets(buf, sizeof buf, answers), nullptr);
        json answer = json::parse(buf);
        EXPECT_EQ(answer["id"], id);
        EXPECT_EQ(answer["ok"], true);
    }
    // Ends the worker's input, its signal to finish; this has to come before the read for end of
    // file and before waitpid.
    close(to_worker[1]);
    char rest[16];
    EXPECT_EQ(fgets(rest, sizeof rest, answers), nullptr) << "nothing more, and the worker ends";
    fclose(answers);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace gx
