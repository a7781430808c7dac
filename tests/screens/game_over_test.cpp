// The game-over controller: the statistics commit, the leaderboard post and the backend record
// made on its creation, and the frames on which the music and the panel items come.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/sound_control.h"
#include "runtime/numbers.h"
#include "screens/game_over.h"
#include "screens/game_over_ui.h"
#include "storage/store_access.h"
#include "support/harness.h"

namespace gx {
namespace {

using test::Harness;
using test::HarnessOptions;

// The statistics as they lie in the settings file. A missing key reads as -1, which no total here
// takes, so it stands apart from a stored 0.
struct Stored {
    bool has_highscore;
    double highscore, score_cumulated, games_nb, jumps_nb, time_played;
};

// Opens the file afresh and reads what was really stored, not the values the game holds in memory.
Stored read_store(Harness& h) {
    SiniContext s = store(h.game());
    vrk_sini_open(s, kSettingsFile);
    Stored out{vrk_sini_key_exists(s, "stats", "highscore") == 1,
               vrk_sini_read_real(s, "stats", "highscore", -1),
               vrk_sini_read_real(s, "stats", "score_cumulated", -1),
               vrk_sini_read_real(s, "stats", "games_nb", -1),
               vrk_sini_read_real(s, "stats", "jumps_nb", -1),
               vrk_sini_read_real(s, "stats", "time_played", -1)};
    vrk_sini_close(s);
    return out;
}

// Starts the run after `title_frames` on the title, then ends it as the fighter would.
O_Game_Over* end_run(Harness& h, double score, double jumps, int title_frames = 0) {
    // Creating the controller commits the statistics at once, so score and jumps must be in place
    // before it. They are set after the 30 played frames so that nothing in those frames can
    // change them. The returned controller is valid until the scene restarts.
    h.frames(title_frames);
    h.press(216, 420);
    h.frames(30);
    h.gl().Score = score;
    h.gl().jumps_nb_count = jumps;
    h.gl().debug_invicible = 1;  // the fighter must not end the run a second time
    return h.game().create<O_Game_Over>(0, 0);
}

// Writing to the store alone would not do: the game compares against the best it holds in memory,
// which it loads at a scene start. Hence the restart and the frame that carries it out.
void store_best(Harness& h, double best) {
    SiniContext s = store(h.game());
    vrk_sini_open(s, kSettingsFile);
    vrk_sini_write_real(s, "stats", "highscore", best);
    vrk_sini_close(s);
    h.game().restart_scene();
    h.frame();
}

class GameOver : public ::testing::Test {
protected:
    void SetUp() override { h.to_level(); }
    O_Game_Over* end_run(double score, double jumps, int title_frames = 0) {
        // The gx:: is needed because the member of the same name hides the free function.
        return gx::end_run(h, score, jumps, title_frames);
    }
    std::vector<std::string> calls_starting(const std::string& prefix) {
        std::vector<std::string> out;
        // rfind limited to position 0 matches at the start of the text only. The results keep the
        // order of the calls.
        for (const auto& c : h.calls.calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    Harness h;
};

// 100 title frames and 30 played ones give 130. The games count runs one ahead: it is 1 during the
// first game and the commit stores 2.
TEST_F(GameOver, AFirstGameLeavesItsTotalsInTheStore) {
    end_run(7, 3, 100);
    // Title frames count too: the scene clock started with the scene.
    double frames = h.gl().Run_Time_Run;
    EXPECT_EQ(frames, 130);
    Stored s = read_store(h);
    EXPECT_TRUE(s.has_highscore);
    EXPECT_EQ(s.highscore, 7);
    EXPECT_EQ(s.score_cumulated, 7);
    EXPECT_EQ(s.games_nb, 2);
    EXPECT_EQ(s.jumps_nb, 3);
    EXPECT_EQ(s.time_played, frames);
    // The best in memory stays as loaded until the next scene start reads the new one.
    EXPECT_EQ(h.gl().highscore, 0);
    // Unlike the best, the games count is already raised in memory by the commit.
    EXPECT_EQ(h.gl().games_nb, 2);
    h.game().restart_scene();
    h.frame();
    EXPECT_EQ(h.gl().highscore, 7);
}

// Each case gets its own harness and with it an empty store. With no best stored the game compares
// against 0, so a score of 0 does not beat it and the key is not even created; the -1 expected
// there is the read's fallback.
TEST(GameOverBest, IsWrittenOnlyWhenBeaten) {
    struct Case {
        double stored_best;  // negative: none stored
        double score;
        bool has_key;
        double best_after;
    };
    const Case cases[] = {
        {-1, 0, false, -1}, {-1, 4, true, 4}, {5, 5, true, 5}, {5, 3, true, 5}, {5, 9, true, 9}};
    for (const Case& c : cases) {
        Harness one;
        one.to_level();
        if (c.stored_best >= 0) store_best(one, c.stored_best);
        gx::end_run(one, c.score, 0);
        Stored st = read_store(one);
        EXPECT_EQ(st.has_highscore, c.has_key) << c.stored_best << " " << c.score;
        EXPECT_EQ(st.highscore, c.best_after) << c.stored_best << " " << c.score;
    }
}

// The commit adds to the total in memory and does not read the stored one again: 0 + 200 + 3 =
// 203.
TEST_F(GameOver, InMemoryChangesReachTheStoreWithTheCommit) {
    h.gl().score_cumulated += 200;  // developer key A
    end_run(3, 1);
    EXPECT_EQ(read_store(h).score_cumulated, 203);
}

TEST_F(GameOver, PostsThenSavesThenUploadsOneRecordOfThisGameOnly) {
    // Posting needs a signed-in leaderboard.
    h.leaderboard.signed_in = true;
    h.gl().games_nb = 9;  // lifetime totals never go into the record
    end_run(0, 2);
    double frames = h.gl().Run_Time_Run;
    ASSERT_EQ(h.backend.objects.size(), 1u);
    const auto& rec = h.backend.objects[0];
    EXPECT_EQ(rec.class_name, "GX_stats");
    EXPECT_TRUE(rec.saved);
    using Field = std::pair<std::string, std::string>;
    // The comparison covers the order of the fields as well as their text. The games field is 1,
    // the game just played, even though the count in memory was set to 9.
    const std::vector<Field> want = {{"gx_score", "0"},
                                     {"gx_games_nb", "1"},
                                     {"gx_jumps_nb", "2"},
                                     {"gx_time_played", num_to_text(frames)},
                                     {"gx_platform", "Other"}};
    EXPECT_EQ(rec.fields, want);
    // A score of 0 is posted as well; the post comes before the record.
    auto posts = calls_starting("leaderboard.post_score");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0], "leaderboard.post_score CgkI7r2Ex9sVEAIQAQ 0");
    // The call log is shared by the services, so the positions of two entries show which call came
    // first.
    auto& c = h.calls.calls;
    auto post = std::find(c.begin(), c.end(), posts[0]);
    auto create = std::find(c.begin(), c.end(), "backend.create_object GX_stats");
    EXPECT_LT(post, create);
    // Later frames send nothing more.
    h.frames(100);
    // By now the timer is past the last panel item at 43, so neither the music nor the panel sends
    // anything again.
    EXPECT_EQ(h.backend.objects.size(), 1u);
    EXPECT_EQ(calls_starting("leaderboard.post_score").size(), 1u);
}

TEST_F(GameOver, NothingIsPostedWhileTheLeaderboardIsUnavailable) {
    end_run(12, 0);
    EXPECT_TRUE(calls_starting("leaderboard").empty());
    EXPECT_EQ(h.backend.objects.size(), 1u);  // the record goes anyway
}

// The timer is read after each frame, so the numbers are those of the frame on which an item
// appeared. Running on to 60, well past the last item at 43, would reveal an eighth one.
TEST_F(GameOver, PanelItemsAndTheMusicComeOnTheirFrames) {
    O_Game_Over* over = end_run(5, 1);
    EXPECT_EQ(h.game().count<O_Game_Over_UI>(), 0);
    std::vector<double> seen;  // controller timer at each item's creation, by item number
    double music_frame = 0;
    while (over->timer < 60) {
        int before = h.game().count<O_Game_Over_UI>();
        h.frame();
        int now = h.game().count<O_Game_Over_UI>();
        ASSERT_LE(now - before, 1) << "one item per frame at most";
        if (now > before) {
            double item = -1;
            // Each visit overwrites item, which leaves the newest one. Its number must equal the
            // count seen so far, so the items come in the order 0 to 6.
            h.game().each<O_Game_Over_UI>([&](O_Game_Over_UI& ui) { item = ui.item; });
            EXPECT_EQ(item, static_cast<double>(seen.size()));
            seen.push_back(over->timer);
        }
        for (const SoundCmd& s : h.sounds().back())
            if (s.op == SoundCmd::Op::play && s.sound == Sd_GameOver) music_frame = over->timer;
    }
    EXPECT_EQ(seen, (std::vector<double>{22, 25, 26, 28, 33, 38, 43}));
    EXPECT_EQ(music_frame, 22);
}

// With sfx at 1 the order is gain to 0, play, then gain to 1 over 3000 ms; if play came before the
// first gain, the music could start at full volume. With 2 or 0 there is no command for this sound
// at all, not even a gain.
TEST_F(GameOver, TheMusicRisesFromSilenceOnlyWithAllSoundOn) {
    for (double sfx : {1.0, 2.0, 0.0}) {
        h.gl().sfx = sfx;
        O_Game_Over* over = end_run(1, 0);
        std::vector<SoundCmd> music;
        while (over->timer < 22) h.frame();
        // The loop above ends right after the frame that brings the timer to 22, so the last entry
        // holds the commands of the music's frame.
        for (const SoundCmd& s : h.sounds().back())
            if (s.sound == Sd_GameOver) music.push_back(s);
        if (sfx != 1) {
            EXPECT_TRUE(music.empty()) << sfx;
        } else {
            ASSERT_EQ(music.size(), 3u);
            EXPECT_EQ(music[0].op, SoundCmd::Op::gain);
            EXPECT_EQ(music[0].volume, 0);
            EXPECT_EQ(music[1].op, SoundCmd::Op::play);
            EXPECT_FALSE(music[1].loop);
            EXPECT_EQ(music[2].op, SoundCmd::Op::gain);
            EXPECT_EQ(music[2].volume, 1);
            EXPECT_EQ(music[2].ms, 3000);
        }
        // The harness is shared by the three passes, so each needs a new scene and a new
        // controller.
        h.game().restart_scene();
        h.frame();
    }
}

}  // namespace
}  // namespace gx
