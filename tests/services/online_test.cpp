// A finished game's leaderboard post and backend record, per platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/online.h"
#include "support/harness.h"

namespace gx {
namespace {

using test::Harness;
using test::HarnessOptions;

// Runs the two steps that follow a finished game, the leaderboard post and the backend record,
// against recording services on each platform. Each case names the board that must receive the
// score and the platform name the record must carry.
struct Case {
    Platform platform;
    bool browser;
    const char* board;
    const char* record_platform;
};

class Online : public ::testing::TestWithParam<Case> {
protected:
    // The options must be ready before the harness is built, so they come from a static function
    // that reads the case's parameter.
    Online() : h(options()) {}
    static HarnessOptions options() {
        HarnessOptions o;
        o.platform = GetParam().platform;
        o.browser = GetParam().browser;
        return o;
    }
    Harness h;
};

TEST_P(Online, PostsToThePlatformsBoardOnlyWhileAvailable) {
    h.to_level();
    h.gl().Score = 21;
    post_run_score(h.game());
    // Not signed in yet, so the score is dropped and not kept for later: after signing in, the
    // second call leaves exactly one post.
    EXPECT_TRUE(h.leaderboard.posts.empty());
    h.leaderboard.signed_in = true;
    post_run_score(h.game());
    ASSERT_EQ(h.leaderboard.posts.size(), 1u);
    EXPECT_EQ(h.leaderboard.posts[0].first, GetParam().board);
    EXPECT_EQ(h.leaderboard.posts[0].second, 21);
}

TEST_P(Online, TheRecordNamesThePlatform) {
    h.to_level();
    upload_run_record(h.game());
    ASSERT_EQ(h.backend.objects.size(), 1u);
    const auto& fields = h.backend.objects[0].fields;
    // Checked first because the platform is read by position, as the last of five fields.
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[4],
              (std::pair<std::string, std::string>{"gx_platform", GetParam().record_platform}));
}

// Desktop and browser post to the same board as Android, but their records say Other.
INSTANTIATE_TEST_SUITE_P(
    Platforms, Online,
    ::testing::Values(Case{Platform::ios, false, "gorlax.scores", "iOS"},
                      Case{Platform::android, false, "CgkI7r2Ex9sVEAIQAQ", "Android"},
                      Case{Platform::linux, false, "CgkI7r2Ex9sVEAIQAQ", "Other"},
                      Case{Platform::windows, true, "CgkI7r2Ex9sVEAIQAQ", "Other"}));

}  // namespace
}  // namespace gx
