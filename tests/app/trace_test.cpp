// The per-frame trace, the state hash and the exit report: what they show of a game, and the
// JSON they write it in.
#include "app/trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

namespace gx {
namespace {

using nlohmann::json;

// Game state for the tests below. visit hands each member to the sink under a name, and those
// names come back under "globals" in a trace line but at the top level of the report. The tests
// change Score through the live object, so trace, report and hash have to read it afresh on each
// call.
struct T_State : GameState {
    double Score = 0;
    std::string banner = "unit";
    void visit(FieldSink& out) const override {
        out.field("Score", Score);
        out.field("banner", std::string_view(banner));
    }
};

// An entity with one field of its own. kind_name is the text expected as "kind" in a trace line
// and as the key in the report's entity counts; 2.5 is exact in binary, so the tests can compare
// fuel with plain equality.
struct T_Thing : Entity {
    static constexpr int kind_number = 7;
    static constexpr const char* kind_name = "T_Thing";
    double fuel = 2.5;
    void trace_fields(FieldSink& out) const override { out.field("fuel", fuel); }
};

// A started game with one scene, one registered kind and a T_State. The game owns the state; the
// state member only borrows it, so tests can change the score between frames.
struct Tiny {
    std::unique_ptr<Game> game;
    T_State* state = nullptr;
    Tiny() {
        game = std::make_unique<Game>(Services{}, nullptr);
        game->kinds().add<T_Thing>();
        SceneDef s;
        s.name = "S_Test";
        s.speed = 30;
        game->add_scene(s);
        auto st = std::make_unique<T_State>();
        // Taken before the move below, which leaves st empty.
        state = st.get();
        game->set_game_state(std::move(st));
        game->start();
    }
};

TEST(Json, NumbersReadBackExactlyAndWholeOnesHaveNoFraction) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {100, "100"},
        {-3, "-3"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {518.4, "518.4"},
        {1e21, "1e+21"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_json_number(out, c.v);
        EXPECT_EQ(out, c.text) << c.v;
        // "null" is no number and std::stod would throw on it, so only finite values are read
        // back. The -0.0 case still passes, since 0.0 and -0.0 compare equal.
        if (std::isfinite(c.v)) {
            EXPECT_EQ(std::stod(out), c.v);
        }
    }
}

TEST(Json, StringsEscapeQuotesBackslashesAndControlCharactersAndKeepUtf8) {
    std::string out;
    append_json_string(out, std::string_view("a\"b\\c\nd\te\x01 \xc3\xa9"));
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\nd\\te\\u0001 \xc3\xa9\"");
    EXPECT_EQ(json::parse(out).get<std::string>(), std::string("a\"b\\c\nd\te\x01 \xc3\xa9"));
}

TEST(Trace, ALineShowsTheFrameTheGameStateTheEntitiesAndTheSounds) {
    Tiny t;
    t.state->Score = 12;
    T_Thing* thing = t.game->create<T_Thing>(10, 20);
    thing->hspeed = 1.5;
    t.game->sound_play(4, 10, true);
    // The trace is written by the frame observer, while the frame's sounds are still there.
    std::string text;
    // text is captured by reference and filled during frame() below, so it must be declared
    // outside the observer.
    t.game->on_frame_drawn = [&](Game& g) { text = trace_line(g, false); };
    t.game->frame();

    json line = json::parse(text);
    EXPECT_EQ(line["frame"], 1);
    EXPECT_EQ(line["scene"], "S_Test");
    EXPECT_EQ(line["fps"], 30);
    // The game's own state, by the names it gives its fields.
    EXPECT_EQ(line["globals"], json({{"Score", 12}, {"banner", "unit"}}));
    ASSERT_EQ(line["entities"].size(), 1u);
    const json& e = line["entities"][0];
    EXPECT_EQ(e["kind"], "T_Thing");
    EXPECT_EQ(e["x"], 11.5);  // moved by its speed in the frame
    EXPECT_EQ(e["fuel"], 2.5);
    EXPECT_FALSE(line.contains("draw"));
    // Sounds are those of the frame; the play before the frame belongs to it.
    ASSERT_EQ(line["sounds"].size(), 1u);
    EXPECT_EQ(line["sounds"][0],
              json({{"op", "play"}, {"sound", 4}, {"loop", true}, {"priority", 10}}));

    t.game->draw_rect(0, 0, 5, 5, kWhite);
    json with_draw = json::parse(trace_line(*t.game, true));
    ASSERT_TRUE(with_draw.contains("draw"));
    // Compared with the game's own list, not a fixed number, so the test need not know how many
    // commands the frame itself left there.
    EXPECT_EQ(with_draw["draw"].size(), t.game->draw_list().cmds.size());
}

TEST(Trace, AGameWithoutStateTracesEmptyGlobals) {
    Game g(Services{}, nullptr);
    SceneDef s;
    s.name = "S";
    g.add_scene(s);
    g.start();
    g.frame();
    // A missing "globals" would read as null here, which is not equal to an empty object.
    EXPECT_EQ(json::parse(trace_line(g, false))["globals"], json::object());
}

TEST(StateHash, FollowsTheStateButNotTheDrawList) {
    Tiny a, b;
    a.game->create<T_Thing>(1, 2);
    b.game->create<T_Thing>(1, 2);
    a.game->frame();
    b.game->frame();
    EXPECT_EQ(state_hash(*a.game), state_hash(*b.game));

    b.game->draw_rect(0, 0, 1, 1, kWhite);
    EXPECT_EQ(state_hash(*a.game), state_hash(*b.game));

    b.state->Score = 1;
    EXPECT_NE(state_hash(*a.game), state_hash(*b.game));
    // Back to the value both games share, so the next difference can come only from fuel.
    b.state->Score = 0;
    b.game->first<T_Thing>()->fuel = 3;
    EXPECT_NE(state_hash(*a.game), state_hash(*b.game));
}

TEST(Report, CountsEntitiesByKindAndCarriesTheGameStateAndTheExtras) {
    Tiny t;
    t.game->create<T_Thing>(0, 0);
    t.game->create<T_Thing>(0, 0);
    t.state->Score = 5;
    for (int i = 0; i < 3; ++i) t.game->frame();
    FrameTimes times;
    // Added out of order: the sum 60 over 3 gives the mean 20, and the largest is 30. The
    // percentiles are approximate, so below they are only held between 10 and 30 and in order.
    for (double us : {10.0, 30.0, 20.0}) times.add(us);
    ReportExtras extras;
    extras.game_overs = 2;
    // extras holds just a pointer, so times has to live until report_json has returned.
    extras.times = &times;

    json r = json::parse(report_json(*t.game, extras));
    EXPECT_EQ(r["frames"], 3);
    EXPECT_EQ(r["scene"], "S_Test");
    EXPECT_EQ(r["Score"], 5);
    EXPECT_EQ(r["banner"], "unit");
    EXPECT_EQ(r["game_overs"], 2);
    EXPECT_EQ(r["entities"], json({{"T_Thing", 2}}));
    const json& us = r["frame_us"];
    EXPECT_EQ(us["mean"], 20);
    EXPECT_EQ(us["max"], 30);
    for (const char* p : {"p50", "p99"}) {
        EXPECT_GE(us[p].get<double>(), 10) << p;
        EXPECT_LE(us[p].get<double>(), 30) << p;
    }
    EXPECT_LE(us["p50"].get<double>(), us["p99"].get<double>());
}

}  // namespace
}  // namespace gx
