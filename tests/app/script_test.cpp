// Scripted input: what a script may say, which frame each event reaches, and how its answers
// meet the prompts.
#include "app/script.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace gx {
namespace {

// A game of one empty scene: enough to run frames and raise prompts.
std::unique_ptr<Game> empty_game() {
    auto g = std::make_unique<Game>(Services{}, nullptr);
    SceneDef s;
    s.name = "S";
    g->add_scene(s);
    g->start();
    return g;
}

TEST(Script, ParsesEventsAndRejectsMalformedLines) {
    Script s;
    std::string error;
    ASSERT_TRUE(s.parse(
        "# warm-up\n\n10 tap\n12 press 100 200.5\n3 key space\n4 key Q\n5 answer 7\n", error))
        << error;
    ASSERT_EQ(s.events().size(), 5u);
    EXPECT_EQ(s.events()[0].frame, 3u);  // kept in frame order
    EXPECT_EQ(s.events()[0].key, Key::Space);
    EXPECT_EQ(s.events()[1].key, Key::Q);
    EXPECT_EQ(s.events()[4].y, 200.5);

    const char* bad[] = {"0 tap",    "x tap",    "5 jump",    "5 press 1", "5 key",
                         "5 key f1", "5 answer", "5 tap now", "-3 tap"};
    for (const char* line : bad) {
        EXPECT_FALSE(s.parse(line, error)) << line;
        EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    }
}

TEST(Script, MalformedLinesAreRefusedNamingTheLineAndTheFault) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"0 tap", "script line 1: FRAME must be a whole number from 1: 0 tap"},
        {"# header\n\nx tap", "script line 3: FRAME must be a whole number from 1: x tap"},
        {"3.5 tap", "script line 1: FRAME must be a whole number from 1: 3.5 tap"},
        {"5", "script line 1: missing event: 5"},
        {"5 press 10", "script line 1: press needs X Y: 5 press 10"},
        {"5 key", "script line 1: key needs a NAME: 5 key"},
        {"5 key enter",
         "script line 1: unknown key (a letter, a digit, space or escape): 5 key enter"},
        {"5 key nosuchkey",
         "script line 1: unknown key (a letter, a digit, space or escape): 5 key nosuchkey"},
        {"5 answer many", "script line 1: answer needs a number: 5 answer many"},
        {"5 pad", "script line 1: pad needs a BUTTON: 5 pad"},
        {"5 pad trigger",
         "script line 1: unknown button (a, b, x, y, start, back, guide, leftshoulder, "
         "rightshoulder, leftstick, rightstick, dpup, dpdown, dpleft, dpright): 5 pad trigger"},
        {"5 jump", "script line 1: unknown event 'jump': 5 jump"},
        {"1 tap\n5 tap now", "script line 2: unexpected 'now': 5 tap now"},
        // Long lines and words are cut and control characters shown as '?': a script of one
        // 50 MB line once came back whole in its message.
        {"5 tap " + std::string(100, 'x'),
         "script line 1: unexpected 'xxxxxxxxxxxxxxxxxxxx... (100 characters)': 5 tap " +
             std::string(54, 'x') + "... (106 characters)"},
        {"5 " + std::string(30, 'j'),
         "script line 1: unknown event 'jjjjjjjjjjjjjjjjjjjj... (30 characters)': 5 " +
             std::string(30, 'j')},
        {"5 jump\x1b[2J", "script line 1: unknown event 'jump?[2J': 5 jump?[2J"},
    };
    for (const auto& c : cases) {
        Script s;
        std::string error;
        EXPECT_FALSE(s.parse(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(Script, EventsAreKeptInFrameOrderAndCommentsAndBlankLinesSkipped) {
    Script s;
    std::string error;
    ASSERT_TRUE(
        s.parse("# a run\n9 key a\n\n2 press 10.5 -4\n   # indented\n9 answer 3\n2 tap\n", error))
        << error;
    const auto& ev = s.events();
    ASSERT_EQ(ev.size(), 4u);
    // Sorted by frame, and in their written order within a frame.
    EXPECT_EQ(ev[0].frame, 2u);
    EXPECT_EQ(ev[0].type, ScriptEvent::Type::press);
    EXPECT_EQ(ev[0].x, 10.5);
    EXPECT_EQ(ev[0].y, -4);
    EXPECT_EQ(ev[1].type, ScriptEvent::Type::tap);
    EXPECT_EQ(ev[2].frame, 9u);
    EXPECT_EQ(ev[2].type, ScriptEvent::Type::key);
    EXPECT_EQ(ev[2].key, Key::A);
    EXPECT_EQ(ev[3].type, ScriptEvent::Type::answer);
    EXPECT_EQ(ev[3].answer, 3);
}

TEST(Script, EachEventReachesTheFrameItNamesAndNoOther) {
    Script s;
    std::string error;
    ASSERT_TRUE(s.parse("2 tap\n4 press 30 40\n4 key space\n6 pad start\n7 pad dpup\n", error))
        << error;
    auto g = empty_game();
    std::vector<bool> tapped, pressed, space, pad;
    for (int i = 0; i < 7; ++i) {
        s.before_frame(*g);
        tapped.push_back(g->input().tapped());
        pressed.push_back(g->input().pointer_pressed());
        space.push_back(g->input().key_pressed(Key::Space));
        pad.push_back(g->input().pad_pressed());
        g->frame();
    }
    // Frames 1 to 7: the tap in frame 2; the press and the key both in frame 4; a pad button
    // in frame 6, which taps as a key does; the D-pad in frame 7, which is nothing.
    EXPECT_EQ(tapped, (std::vector<bool>{false, true, false, true, false, true, false}));
    EXPECT_EQ(pressed, (std::vector<bool>{false, true, false, true, false, false, false}));
    EXPECT_EQ(space, (std::vector<bool>{false, false, false, true, false, false, false}));
    EXPECT_EQ(pad, (std::vector<bool>{false, false, false, false, false, true, false}));
    EXPECT_EQ(g->input().pointer_x(), 30);
    EXPECT_EQ(g->input().pointer_y(), 40);
}

TEST(Script, EventsOfFramesAlreadyPastAreDropped) {
    Script s;
    std::string error;
    ASSERT_TRUE(s.parse("1 tap\n2 tap\n4 tap\n", error)) << error;
    auto g = empty_game();
    g->frame();
    g->frame();  // the script joins before frame 3
    std::vector<bool> tapped;
    for (int i = 0; i < 2; ++i) {
        s.before_frame(*g);
        tapped.push_back(g->input().tapped());
        g->frame();
    }
    EXPECT_EQ(tapped, (std::vector<bool>{false, true}));
}

TEST(Script, AnswersMeetPromptsInOrderOnceTheirFrameHasCome) {
    Script s;
    std::string error;
    ASSERT_TRUE(s.parse("3 answer 7\n3 answer 8\n", error)) << error;
    auto g = empty_game();
    g->set_prompter(
        [&](Game& gg, const PromptRequest&) { return s.take_answer(gg.frame_number()); });
    std::vector<double> answers;
    auto ask = [&] { g->prompt_integer("N?", -1, [&](Game&, double v) { answers.push_back(v); }); };

    g->frame();  // frame 1
    ask();       // the first answer is for frame 3: no answer, so the default
    g->frame();
    g->frame();  // frame 3
    ask();
    ask();
    ask();  // both answers used: the default again
    EXPECT_EQ(answers, (std::vector<double>{-1, 7, 8, -1}));
}

}  // namespace
}  // namespace gx
