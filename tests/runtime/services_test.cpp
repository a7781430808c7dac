// The platform services' recording implementations and how their events reach the game.
#include <gtest/gtest.h>

#include "runtime/game.h"
#include "runtime/recording.h"

namespace gx {
namespace {

// Checks the recording services from both ends: ad events travelling into the game, and game
// requests ending up in a log. Pushed events wait in RecordingAds until a frame hands them to each
// listener's on_ad_event, which notes the type and outcome as text. The second test drives the
// backend and leaderboard recorders directly, both writing to one shared ServiceCalls.
class T_Listener : public Entity {
public:
    static constexpr int kind_number = 220;
    static constexpr const char* kind_name = "T_Listener";
    std::vector<std::string> heard;
    std::uint64_t heard_in_frame = 0;
    void on_ad_event(Game& g, const AdEvent& e) override {
        heard.push_back(e.type + (e.loaded ? " loaded" : " failed"));
        heard_in_frame = g.frame_number();
    }
};

TEST(Services, AdEventsReachEveryEntityOnceBeforeTheNextFrame) {
    ServiceCalls calls;
    RecordingAds ads(&calls);
    Game g(Services{.ads = &ads}, nullptr);
    g.kinds().add<T_Listener>();
    g.add_scene(SceneDef{});
    g.start();
    auto* a = g.create<T_Listener>(0, 0);
    auto* b = g.create<T_Listener>(0, 0);
    ads.push_event({"banner_load", false, 0, 0});
    ads.push_event({"interstitial_load", true, 0, 0});
    g.frame();
    const std::vector<std::string> want = {"banner_load failed", "interstitial_load loaded"};
    EXPECT_EQ(a->heard, want);
    EXPECT_EQ(b->heard, want);
    g.frame();
    // Events left queued after delivery would make this 4.
    EXPECT_EQ(a->heard.size(), 2u);  // taken once
}

TEST(Services, RecordersKeepWhatTheGameAskedWithoutTheKeys) {
    ServiceCalls calls;
    RecordingParseApi backend(&calls);
    // Each key repeats its own character, so a run of 40 in the log gives that key away.
    backend.init(std::string(40, 'a'), std::string(40, 'B'), std::string(40, '7'));
    EXPECT_TRUE(backend.keys_well_formed);
    int o = backend.create_object("GX_stats");
    backend.set_field(o, "gx_score", 12);
    backend.set_field(o, "gx_platform", std::string("Other"));
    backend.save(o);
    ASSERT_EQ(backend.objects.size(), 1u);
    EXPECT_TRUE(backend.objects[0].saved);
    // The number 12 is kept as the text "12", with no decimals.
    EXPECT_EQ(backend.objects[0].fields[0],
              (std::pair<std::string, std::string>{"gx_score", "12"}));
    for (const std::string& line : calls.calls) {
        EXPECT_EQ(line.find(std::string(40, 'B')), std::string::npos) << line;
        EXPECT_EQ(line.find(std::string(40, '7')), std::string::npos) << line;
    }
    // The flag is worked out again on each init, so an earlier success does not stick.
    backend.init("short", "keys", "here");
    EXPECT_FALSE(backend.keys_well_formed);

    RecordingLeaderboard board(&calls);
    EXPECT_FALSE(board.available());
    board.sign_in();
    board.signed_in = true;
    board.post_score("CgkI0000000000000", 3);
    EXPECT_TRUE(board.available());
    ASSERT_EQ(board.posts.size(), 1u);
    // available() ran after the post, so this also requires that asking leaves no log entry.
    EXPECT_EQ(calls.calls.back(), "leaderboard.post_score CgkI0000000000000 3");
}

}  // namespace
}  // namespace gx
