// The runtime's contract: frame order, creation and destruction, depth order, motion,
// collisions and scene changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "runtime/game.h"
#include "runtime/recording.h"
#include "support/harness.h"

namespace gx {
namespace {

// Null whenever no TinyGame is alive, so a test that builds its own Game can run the same handlers
// and their notes are dropped. One pointer serves the whole program, which means two TinyGames
// must not be alive at once: the second would take over the notes, and the first to go would stop
// them for both.
std::vector<std::string>* g_journal = nullptr;

void note(const std::string& s) {
    if (g_journal) g_journal->push_back(s);
}

// Writes every handler call into the journal, tagged with its name.
class T_Logger : public Entity {
public:
    static constexpr int kind_number = 200;
    static constexpr const char* kind_name = "T_Logger";
    // Set by whoever creates the logger, after create() has returned. on_create has already run by
    // then, which is why its note is the bare word "create" and carries no tag.
    std::string tag = "?";
    bool spawn_in_step = false;

    void on_create(Game& g) override {
        sprite_index = g.sprite_id("T_Box_32");
        // Keeps the animation from ending by itself, so an animend note appears just in the tests
        // that raise image_speed.
        image_speed = 0;
        note("create");
    }
    void on_begin_step(Game&) override { note(tag + ".begin"); }
    void on_alarm(Game&, int i) override { note(tag + ".alarm" + std::to_string(i)); }
    bool wants_press() const override { return true; }
    void on_press(Game&) override { note(tag + ".press"); }
    void on_step(Game& g) override;
    // Writes down y as it is during the call, cut to a whole number, so a test can tell whether
    // motion came before the contact.
    void on_contact(Game&, Entity&) override { note(tag + ".contact y=" + std::to_string(int(y))); }
    std::span<const int> contact_kinds() const override {
        // Static because the returned span points at the array after the call has ended. 200 is
        // T_Logger's own kind_number, so loggers report contact with one another; the two numbers
        // have to be changed together.
        static const int kinds[] = {200};
        return kinds;
    }
    void on_end_step(Game&) override { note(tag + ".end"); }
    void on_animation_end(Game&) override { note(tag + ".animend"); }
    void on_draw(Game& g) override {
        note(tag + ".draw");
        g.draw_self(*this);
    }
    void on_draw_gui(Game&) override { note(tag + ".gui"); }
};

void T_Logger::on_step(Game& g) {
    note(tag + ".step");
    if (spawn_in_step) {
        // Lowered before the child is made, so each raising of the flag yields one child. The
        // child stands 500 below, far outside a 32-pixel box, and so adds no contact notes.
        spawn_in_step = false;
        auto* child = g.create<T_Logger>(x, y + 500);
        child->tag = "child";
    }
}

// A running game with a given number of scenes, its log and the journal its handlers write to. The
// order of the members matters: log is declared before game, which holds a pointer to it, and so
// outlives it. journal goes before game does, but the destructor's body has cleared g_journal by
// then, so a handler run while the game is torn down can't write into a dead vector.
struct TinyGame {
    RecordingLog log;
    std::unique_ptr<Game> game;
    std::vector<std::string> journal;

    explicit TinyGame(int scenes = 1) {
        game = std::make_unique<Game>(Services{.log = &log}, test::sprites_with_test_boxes());
        game->kinds().add<T_Logger>();
        for (int i = 0; i < scenes; ++i) {
            SceneDef s;
            s.name = std::string("S").append(std::to_string(i));
            // Speed and background differ from scene to scene so that a test can tell which one is
            // in force: S0 has 30 and a red of 10, S1 has 31 and a red of 11.
            s.speed = 30 + i;
            s.background = Rgb{static_cast<std::uint8_t>(10 + i), 20, 30};
            game->add_scene(s);
        }
        // Set before start(), so that notes made while the first scene starts would land in the
        // journal too. Tests that compare the journal clear it after their setup.
        g_journal = &journal;
        game->start();
    }
    ~TinyGame() { g_journal = nullptr; }
    T_Logger* add(const std::string& tag, double x, double y) {
        auto* e = game->create<T_Logger>(x, y);
        e->tag = tag;
        return e;
    }
};

TEST(Frame, PhasesRunInTheFrameModelsOrder) {
    TinyGame t;
    T_Logger* a = t.add("a", 100, 100);
    // An alarm of 1 runs out in the very next frame. Index 2 is used so that the note "a.alarm2"
    // also proves that the right index reaches the handler.
    a->alarm[2] = 1;
    a->image_speed = 1;  // the one-frame box sprite ends its animation every frame
    a->vspeed = 1;
    t.add("b", 100, 300);
    t.journal.clear();
    // The point lies in a's box, which covers 84 to 116 both ways, and far from b's around y =
    // 300. That is why the expected list has a press for a and none for b.
    t.game->input().press_at(100, 100);
    t.game->frame();
    // The order goes phase by phase and, inside a phase, by creation: both begin steps come before
    // the alarm, both steps before the first end step. b has no animend because its image_speed is
    // still 0, and the boxes are too far apart for a contact.
    std::vector<std::string> want = {"a.begin", "b.begin", "a.alarm2", "a.press",   "a.step",
                                     "b.step",  "a.end",   "b.end",    "a.animend", "a.draw",
                                     "b.draw",  "a.gui",   "b.gui"};
    EXPECT_EQ(t.journal, want);
}

TEST(Frame, ContactSeesPositionsAfterMotion) {
    TinyGame t;
    T_Logger* a = t.add("a", 100, 100);
    t.add("b", 100, 140);  // 40 apart: boxes of 32 don't touch until a moves down 10
    a->vspeed = 10;
    t.journal.clear();
    t.game->frame();
    // a goes from 100 to 110 and then covers rows 94 to 126, while b covers 124 to 156, so they
    // share two rows. A contact tested before motion would find none, and one reported with the
    // old position would say y=100. Both sides get their own call.
    EXPECT_NE(std::find(t.journal.begin(), t.journal.end(), "a.contact y=110"), t.journal.end());
    EXPECT_NE(std::find(t.journal.begin(), t.journal.end(), "b.contact y=140"), t.journal.end());
}

TEST(Frame, AnEntityCreatedInStepJoinsFromTheNextPhase) {
    TinyGame t;
    T_Logger* a = t.add("a", 100, 100);
    a->spawn_in_step = true;
    t.journal.clear();
    t.game->frame();
    auto has = [&](const std::string& s) {
        return std::find(t.journal.begin(), t.journal.end(), s) != t.journal.end();
    };
    // The step phase under way doesn't visit an entity made during it, but the phases after it in
    // the same frame do. From the next frame on the child goes through them all.
    EXPECT_FALSE(has("child.step"));
    EXPECT_TRUE(has("child.end"));
    EXPECT_TRUE(has("child.draw"));
    t.journal.clear();
    t.game->frame();
    EXPECT_TRUE(has("child.begin"));
    EXPECT_TRUE(has("child.step"));
}

TEST(Frame, DestroyedEntitiesLeaveQueriesAtOnceAndHandlesStopResolving) {
    TinyGame t;
    T_Logger* a = t.add("a", 100, 100);
    T_Logger* b = t.add("b", 200, 100);
    EntityId id = a->id;
    t.game->destroy(*a);
    // These checks run before any frame has passed, so they show that the entity is gone from
    // lookups by id, kind and position the moment destroy() returns. No other logger covers (100,
    // 100), since b's box starts at x = 184.
    EXPECT_EQ(t.game->find(id), nullptr);
    EXPECT_EQ(t.game->first<T_Logger>(), b);
    EXPECT_EQ(t.game->count<T_Logger>(), 1);
    EXPECT_EQ(t.game->instance_position(100, 100, T_Logger::kind_number), nullptr);
    t.game->frame();
    EXPECT_EQ(t.game->entity_count(), 1);
    // Ids are never reused.
    T_Logger* c = t.add("c", 100, 100);
    // c stands where a stood, yet gets a higher id than b, so an id kept from a can't come to mean
    // c.
    EXPECT_GT(c->id, b->id);
    EXPECT_EQ(t.game->get<T_Logger>(id), nullptr);
}

// No handlers at all: its alarms count down all the same once something sets one.
class T_Quiet : public Entity {
public:
    static constexpr int kind_number = 203;
    static constexpr const char* kind_name = "T_Quiet";
};

// Its alarm sets an alarm on each of its targets.
class T_Setter : public Entity {
public:
    static constexpr int kind_number = 204;
    static constexpr const char* kind_name = "T_Setter";
    std::vector<Entity*> targets;
    void on_alarm(Game&, int) override {
        // Writes straight into the other entities while the alarm phase is running. Whether a
        // target counts its new alarm down in this same frame depends on whether the phase has
        // already passed it.
        for (Entity* e : targets) e->alarm[0] = 2;
    }
};

// Creation order here is quiet_old, old, setter, quiet_young, young, which puts one entity with an
// alarm handler and one without on each side of the setter. The handlerless ones show that
// counting down doesn't depend on having a handler.
TEST(Frame, AlarmsSetDuringTheAlarmPhaseCountFromTheirPlaceInCreationOrder) {
    TinyGame t;
    auto* quiet_old = t.game->create<T_Quiet>(0, 0);
    T_Logger* old = t.add("old", 100, 100);
    auto* setter = t.game->create<T_Setter>(0, 0);
    auto* quiet_young = t.game->create<T_Quiet>(0, 0);
    T_Logger* young = t.add("young", 100, 300);
    setter->targets = {quiet_old, old, quiet_young, young};
    setter->alarm[0] = 1;
    // as_const picks the const access to alarm, so that looking at a value doesn't go through the
    // writable access used for setting one.
    auto alarm_of = [](const Entity* e) { return std::as_const(*e).alarm[0]; };
    // Clears the journal as it reads it, so each call reports just the alarms since the one
    // before.
    auto alarms_noted = [&] {
        std::vector<std::string> out;
        for (const std::string& s : t.journal)
            if (s.find(".alarm") != std::string::npos) out.push_back(s);
        t.journal.clear();
        return out;
    };
    // The setter's alarm goes off: the younger ones count this frame, the older ones next.
    t.game->frame();
    // quiet_old was passed before the setter fired and keeps its 2. The younger ones come later in
    // the same phase and are already down to 1, so they go off in the second frame and the older
    // ones in the third.
    EXPECT_EQ(alarm_of(quiet_old), 2);
    EXPECT_EQ(alarm_of(quiet_young), 1);
    EXPECT_EQ(alarm_of(young), 1);
    EXPECT_TRUE(alarms_noted().empty());
    t.game->frame();
    EXPECT_EQ(alarm_of(quiet_old), 1);
    // An alarm that has gone off rests at -1, not 0, also where no handler hears it.
    EXPECT_EQ(alarm_of(quiet_young), -1);
    EXPECT_EQ(alarms_noted(), std::vector<std::string>{"young.alarm0"});
    t.game->frame();
    EXPECT_EQ(alarm_of(quiet_old), -1);
    EXPECT_EQ(alarm_of(old), -1);
    EXPECT_EQ(alarms_noted(), std::vector<std::string>{"old.alarm0"});
}

TEST(Frame, DrawRunsByDepthLargerFirstThenCreationOrder) {
    TinyGame t;
    t.add("front", 0, 0)->depth = -10;
    t.add("back", 0, 0)->depth = 50;
    t.add("mid1", 0, 0)->depth = 0;
    t.add("mid2", 0, 0)->depth = 0;
    t.journal.clear();
    t.game->frame();
    std::vector<std::string> draws;
    for (const auto& s : t.journal)
        if (s.size() > 5 && s.compare(s.size() - 5, 5, ".draw") == 0) draws.push_back(s);
    EXPECT_EQ(draws,
              (std::vector<std::string>{"back.draw", "mid1.draw", "mid2.draw", "front.draw"}));
    // One command for each logger's draw_self. The GUI handlers ran as well but draw nothing, so
    // they add none.
    ASSERT_EQ(t.game->draw_list().cmds.size(), 4u);
}

// Draws and GUI-draws into the journal; drawn is `name depth`.
class T_Painter : public Entity {
public:
    static constexpr int kind_number = 205;
    static constexpr const char* kind_name = "T_Painter";
    std::string tag;
    // Notes the draw without making a draw command. With no other handler overridden, a frame of
    // painters leaves nothing but draw notes in the journal.
    void on_draw(Game&) override { note(tag + ".draw"); }
};

TEST(Frame, TheDrawOrderIsAStableSortByDepthHoweverManyDepthsThereAre) {
    struct Case {
        const char* what;
        std::vector<double> depths;  // in creation order
    };
    std::vector<double> many;  // more distinct depths than a scene usually holds
    // 37 and 101 share no factor, so the first 101 entities get 101 different depths from -50.5 to
    // 49.5 in scattered order. The last 49 repeat earlier ones, which gives ties to keep stable.
    for (int i = 0; i < 150; ++i) many.push_back((i * 37) % 101 - 50.5);
    std::vector<double> flock;  // a crowd on one depth among a few others
    // Every seventh entity gets 0, -1 or -2 (0 for i = 0, -1 for i = 7, -2 for i = 14), 43 in all;
    // the other 257 crowd on 0.5.
    for (int i = 0; i < 300; ++i) flock.push_back(i % 7 == 0 ? -(i % 3) : 0.5);
    const Case cases[] = {
        {"in order", {9, 5, 5, 1, -3}},
        {"reversed", {-3, 1, 5, 5, 9}},
        {"a signed zero is zero", {0.0, -0.0, 1, -0.0, 0.0, -1}},
        {"many depths", many},
        {"a flock", flock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TinyGame t;
        t.game->kinds().add<T_Painter>();
        std::vector<std::pair<double, std::string>> want;
        for (std::size_t i = 0; i < c.depths.size(); ++i) {
            // The tag is the creation index, which lets the expected lists be worked out from the
            // tag alone, including who has a GUI handler.
            std::string tag = std::to_string(i);
            // Every third one has a GUI handler, so the GUI order is a part of the whole.
            if (i % 3 == 0) {
                t.add(tag, 0, 0)->depth = c.depths[i];
            } else {
                auto* p = t.game->create<T_Painter>(0, 0);
                p->tag = tag;
                p->depth = c.depths[i];
            }
            want.emplace_back(c.depths[i], tag);
        }
        // The model order: larger depth first, and stable, so equal depths stay in creation order.
        // Since 0.0 > -0.0 is false both ways, the two zeros tie: depths 0.0, -0.0, 1, -0.0, 0.0,
        // -1 must draw as 2, 0, 1, 3, 4, 5.
        std::stable_sort(want.begin(), want.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<std::string> want_draws, want_guis;
        for (const auto& [depth, tag] : want) {
            want_draws.push_back(tag + ".draw");
            if (std::stoi(tag) % 3 == 0) want_guis.push_back(tag + ".gui");
        }
        // The second frame has the same entities at the same depths as the first, so it also
        // covers an order carried over from the frame before.
        for (int frame = 0; frame < 2; ++frame) {
            t.journal.clear();
            t.game->frame();
            std::vector<std::string> draws, guis;
            // The loggers among them note their steps and other phases too, so the draw and GUI
            // notes are picked out by their endings.
            for (const auto& s : t.journal) {
                if (s.ends_with(".draw")) draws.push_back(s);
                if (s.ends_with(".gui")) guis.push_back(s);
            }
            EXPECT_EQ(draws, want_draws);
            EXPECT_EQ(guis, want_guis);
        }
    }
}

// The order a frame takes from the last one's (when its entities and depths are the same) is
// given up as soon as a depth changes, an entity goes or another comes.
TEST(Frame, TheDrawOrderFollowsEveryChangeOfDepthOrOfTheEntitiesDrawn) {
    TinyGame t;
    T_Logger* a = t.add("a", 0, 0);
    T_Logger* b = t.add("b", 0, 0);
    T_Logger* c = t.add("c", 0, 0);
    a->depth = 1;
    b->depth = 2;
    c->depth = 3;
    // Runs one frame and returns the tags in draw order as one string. Cutting five characters
    // removes ".draw", and the tags have to be single letters for the result to be readable.
    auto draws = [&] {
        t.journal.clear();
        t.game->frame();
        std::string out;
        for (const auto& s : t.journal)
            if (s.ends_with(".draw")) out += s.substr(0, s.size() - 5);
        return out;
    };
    EXPECT_EQ(draws(), "cba");
    // Nothing has changed since the last frame, so this is the case where its order may be used
    // again; each change below has to undo that.
    EXPECT_EQ(draws(), "cba");
    a->depth = 10;
    EXPECT_EQ(draws(), "acb");
    // Both depths change value, and the new ones compare equal although their signs differ. b and
    // c tie, so b, the older, comes first after a at 10.
    b->depth = -0.0;
    c->depth = 0.0;
    EXPECT_EQ(draws(), "abc") << "equal depths keep creation order";
    t.game->destroy(*a);
    EXPECT_EQ(draws(), "bc");
    t.add("d", 0, 0)->depth = 5;
    EXPECT_EQ(draws(), "dbc");
}

// Frames the play: at its own depth it draws over the other kinds, created before or after.
class T_OverPainter : public T_Painter {
public:
    // Hides the number and name inherited from T_Painter. Without its own pair this class would go
    // by 205, the number T_Painter is registered under.
    static constexpr int kind_number = 208;
    static constexpr const char* kind_name = "T_OverPainter";
    static constexpr bool kOverlay = true;
};

TEST(Frame, AtOneDepthOverlayKindsDrawAfterTheOthersAndDepthStillComesFirst) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, bool>> made;  // depth, overlay; in creation order
        std::vector<std::string> want;              // the draw order, by creation index
    };
    // Entity 0 is the overlay panel at -999. Of the next hundred, the ten multiples of 10 sit at
    // depth 1 and the other ninety share the panel's depth. So 10, 20 and so on to 100 draw first,
    // then the ninety in creation order, and the panel last though it was made first.
    std::vector<std::pair<double, bool>> sparks;  // a panel, then sparks at its depth
    std::vector<std::string> sparks_want;
    sparks.push_back({-999, true});
    for (int i = 1; i <= 100; ++i) {
        sparks.push_back({i % 10 == 0 ? 1 : -999, false});
        if (i % 10 == 0) sparks_want.push_back(std::to_string(i));
    }
    for (int i = 1; i <= 100; ++i)
        if (i % 10 != 0) sparks_want.push_back(std::to_string(i));
    sparks_want.push_back("0");
    const Case cases[] = {
        {"the overlay first made", {{-5, true}, {-5, false}, {-5, false}}, {"1", "2", "0"}},
        {"the overlay last made", {{-5, false}, {-5, true}, {-5, false}}, {"0", "2", "1"}},
        {"overlays keep their order", {{0, true}, {0, false}, {0, true}}, {"1", "0", "2"}},
        {"depth decides first", {{-10, false}, {-5, true}, {-5, false}}, {"2", "1", "0"}},
        {"sparks over a panel", sparks, sparks_want},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TinyGame t;
        t.game->kinds().add<T_Painter>();
        t.game->kinds().add<T_OverPainter>();
        for (std::size_t i = 0; i < c.made.size(); ++i) {
            // Each is created as its own class, since kOverlay belongs to the class and not to the
            // entity. The shared base pointer is enough for setting tag and depth.
            T_Painter* p = c.made[i].second ? t.game->create<T_OverPainter>(0, 0)
                                            : t.game->create<T_Painter>(0, 0);
            p->tag = std::to_string(i);
            p->depth = c.made[i].first;
        }
        std::vector<std::string> want;
        for (const auto& tag : c.want) want.push_back(tag + ".draw");
        for (int frame = 0; frame < 2; ++frame) {
            t.journal.clear();
            t.game->frame();
            // The whole journal can be compared unfiltered, because painters note nothing except
            // their draws.
            EXPECT_EQ(t.journal, want);
        }
    }
}

// Promises to sit still: no sprite, no motion.
class T_Still : public Entity {
public:
    static constexpr int kind_number = 206;
    static constexpr const char* kind_name = "T_Still";
    // Inherited by T_StillPainter, which is therefore a still kind as well. The promise covers
    // sprite and motion and leaves the handlers alone.
    static constexpr bool kStill = true;
    int steps = 0;
    void on_step(Game&) override { ++steps; }
};

// Still, but draws something of its own.
class T_StillPainter : public T_Still {
public:
    static constexpr int kind_number = 207;
    static constexpr const char* kind_name = "T_StillPainter";
    void on_draw(Game& g) override {
        note("still.draw");
        // Draws a shape directly, as a still entity has no sprite for draw_self to show.
        g.draw_rect(0, 0, 1, 1, kWhite);
    }
};

TEST(Still, AStillKindIsPassedByInMotionAndAnimationButKeepsItsHandlersAndItsPlace) {
    TinyGame t;
    t.game->kinds().add<T_Still>();
    t.game->kinds().add<T_StillPainter>();
    // Makes the frame check the promise and throw std::logic_error when it is broken. Having it on
    // here shows that still kinds which keep their word, one with a draw handler included, pass
    // the check.
    t.game->set_checks_still(true);
    auto* still = t.game->create<T_Still>(10, 20);
    t.add("a", 0, 0)->depth = 5;
    t.game->create<T_StillPainter>(0, 0)->depth = 1;
    t.add("b", 0, 0)->depth = -5;
    for (int i = 0; i < 3; ++i) {
        t.journal.clear();
        t.game->frame();
    }
    EXPECT_EQ(still->steps, 3);
    EXPECT_EQ(still->x, 10);
    // The previous position has to be right even though the motion phase passes the entity by.
    EXPECT_EQ(still->yprevious, 20);
    std::vector<std::string> draws;
    for (const auto& s : t.journal)
        if (s.ends_with(".draw")) draws.push_back(s);
    // The still painter at depth 1 takes its turn between the loggers at 5 and -5; being still
    // doesn't move it to the front or back of the order.
    EXPECT_EQ(draws, (std::vector<std::string>{"a.draw", "still.draw", "b.draw"}));
    // The count goes by exact kind: the T_StillPainter in the scene isn't counted although its
    // class derives from T_Still.
    EXPECT_EQ(t.game->count<T_Still>(), 1);
    t.game->destroy(*still);
    t.game->frame();
    EXPECT_EQ(t.game->count<T_Still>(), 0);
    EXPECT_EQ(t.game->entity_count(), 3);
}

TEST(Still, AStillEntityThatWouldMoveAnimateOrDrawStopsTheFrameNamingItsKind) {
    struct Case {
        const char* what;
        void (*breaks)(Entity&);
    };
    const Case cases[] = {
        {"a sprite", [](Entity& e) { e.sprite_index = 0; }},
        {"a speed", [](Entity& e) { e.hspeed = 1; }},
        {"a fall", [](Entity& e) { e.vspeed = -2; }},
        {"gravity", [](Entity& e) { e.gravity = 0.5; }},
        {"moved by hand", [](Entity& e) { e.x += 3; }},
        {"a zero that would lose its sign", [](Entity& e) { e.y = e.yprevious = -0.0; }},
    };
    // Most cases set something that motion or drawing would act on. The last one is subtler: y and
    // yprevious agree, but adding a speed of 0.0 to -0.0 gives +0.0, so a motion phase would
    // change the value and passing the entity by would not have the same result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TinyGame t;
        t.game->kinds().add<T_Still>();
        t.game->set_checks_still(true);
        auto* still = t.game->create<T_Still>(10, 20);
        // A first frame with the promise kept must go through, so that an exception from the next
        // one can be put down to the change made in between.
        t.game->frame();
        c.breaks(*still);
        try {
            t.game->frame();
            // Reached just when the frame didn't throw.
            ADD_FAILURE() << "no complaint";
        } catch (const std::logic_error& e) {
            EXPECT_NE(std::string(e.what()).find("T_Still is a still kind"), std::string::npos)
                << e.what();
        }
    }
}

TEST(Frame, DestroyingEntitiesAnywhereInCreationOrderLeavesEveryPhaseWithTheRest) {
    TinyGame t;
    t.game->kinds().add<T_Still>();
    std::vector<T_Logger*> loggers;
    // Loggers and still entities alternate in creation order, so the gaps left below fall between
    // entities that take part in different phases. The loggers stand 40 apart with boxes of 32 and
    // don't touch.
    for (int i = 0; i < 12; ++i) {
        loggers.push_back(t.add(std::to_string(i), 100, 100 + 40 * i));
        // Goes off in the third frame: one runs before the destroying and two after it, so the
        // alarm fires in the frame the final journal shows.
        loggers.back()->alarm[0] = 3;
        loggers.back()->solid = true;
        t.game->create<T_Still>(0, 0);
    }
    t.game->frame();
    std::vector<std::string> want_steps;
    for (int i = 0; i < 12; ++i) {
        // Takes out 1, 5, 9 and 11: some from the middle and the last one. Eight loggers stay.
        if (i % 4 == 1 || i == 11) {
            t.game->destroy(*loggers[static_cast<std::size_t>(i)]);
        } else {
            want_steps.push_back(std::to_string(i) + ".step");
        }
    }
    T_Still* gone = t.game->first<T_Still>();
    t.game->destroy(*gone);
    // Until the frame ends a destroyed entity is still there to be written to, even to list it
    // for alarms and as a solid; it goes all the same.
    gone->alarm[0] = 1;
    // gone may be written to up to the end of the next frame and must not be touched after it. The
    // two writes ask for an alarm and for blocking at a moment when the entity is already on its
    // way out.
    gone->solid = true;
    t.journal.clear();
    t.game->frame();
    t.journal.clear();
    t.game->frame();
    std::vector<std::string> steps, alarms;
    for (const auto& s : t.journal) {
        if (s.ends_with(".step")) steps.push_back(s);
        // Cuts ".alarm0" and puts ".step" in its place, so that steps and alarms can both be
        // compared with the one expected list.
        if (s.ends_with(".alarm0")) alarms.push_back(s.substr(0, s.size() - 7) + ".step");
    }
    EXPECT_EQ(steps, want_steps);
    EXPECT_EQ(alarms, want_steps);
    EXPECT_EQ(t.game->count<T_Logger>(), 8);
    EXPECT_EQ(t.game->count<T_Still>(), 11);
    // Eight loggers and eleven still entities.
    EXPECT_EQ(t.game->entity_count(), 19);
    // A destroyed solid no longer blocks; a kept one does.
    EXPECT_TRUE(t.game->place_free(*loggers[0], 100, 100 + 40 * 1));
    // Logger 2 at y = 180 is alive and solid. The spot tested before, y = 140, belonged to logger
    // 1; a box there covers 124 to 156 and reaches neither neighbour.
    EXPECT_FALSE(t.game->place_free(*loggers[0], 100, 100 + 40 * 2));
}

TEST(Motion, FrictionShortensTheVelocityKeepingItsDirectionThenGravityThenPosition) {
    struct Case {
        double hs, vs, friction, gravity;
        double want_hs, want_vs;
    };
    const Case cases[] = {
        {3, 4, 1, 0, 2.4, 3.2},    // length 5 -> 4
        {3, 4, 1, 0.5, 2.4, 3.7},  // gravity after friction
        {0.3, 0.4, 1, 0, 0, 0},    // friction stops, never reverses
        {-6, 0, 0.25, 0, -5.75, 0}, {0, -14, 0.25, 0.5, 0, -13.25},
    };
    // The first case shrinks a length of 5 to 4, so (3, 4) is scaled by 0.8 to (2.4, 3.2). The
    // second then adds 0.5 to the vertical speed, giving 3.7; gravity taken first would leave
    // about 2.45 for hspeed. In the third the length of 0.5 is less than the friction and both
    // speeds end at 0.
    for (const Case& c : cases) {
        TinyGame t;
        T_Logger* e = t.add("e", 100, 100);
        e->hspeed = c.hs;
        e->vspeed = c.vs;
        e->friction = c.friction;
        e->gravity = c.gravity;
        t.game->frame();
        EXPECT_NEAR(e->hspeed, c.want_hs, 1e-12);
        EXPECT_NEAR(e->vspeed, c.want_vs, 1e-12);
        // The position moves by the new velocity, after friction and gravity, while xprevious
        // keeps the place before the move.
        EXPECT_NEAR(e->x, 100 + c.want_hs, 1e-12);
        EXPECT_NEAR(e->y, 100 + c.want_vs, 1e-12);
        EXPECT_EQ(e->xprevious, 100);
    }
}

TEST(Collision, BoxesTouchOnlyWhenTheyShareAPixel) {
    TinyGame t;
    T_Logger* a = t.add("a", 100, 100);  // covers [84, 116)
    T_Logger* b = t.add("b", 132, 100);  // covers [116, 148): edge to edge
    EXPECT_FALSE(t.game->overlaps(*a, a->x, a->y, *b));
    EXPECT_TRUE(t.game->overlaps(*a, a->x + 1, a->y, *b));
    // Fractions count to the nearest pixel: a right edge at 116.6 acts as 117 and shares pixel 116
    // with b, while one at 116.4 acts as 116 and only meets the edge.
    EXPECT_TRUE(t.game->overlaps(*a, a->x + 0.6, a->y, *b));
    EXPECT_FALSE(t.game->overlaps(*a, a->x + 0.4, a->y, *b));
    // Scale grows the mask about the origin.
    a->image_xscale = 1.5;  // covers [76, 124)
    EXPECT_TRUE(t.game->overlaps(*a, a->x, a->y, *b));
    // A mirrored entity covers the same pixels.
    a->image_xscale = -1;
    EXPECT_FALSE(t.game->overlaps(*a, a->x, a->y, *b));
    EXPECT_TRUE(t.game->overlaps(*a, a->x + 1, a->y, *b));
}

TEST(Collision, RotatedMaskCoversTheTurnedArea) {
    TinyGame t;
    T_Logger* bar = t.add("bar", 100, 100);
    bar->image_xscale = 4;  // 128 wide, 32 tall
    bar->image_angle = 90;  // now 32 wide, 128 tall
    // Turned, the bar covers about x 84 to 116 and y 36 to 164. The first point lies inside just
    // because of the turn, the second would be inside without it, and the third is a little past
    // the turned end.
    EXPECT_TRUE(t.game->point_in(*bar, 100, 40));
    EXPECT_FALSE(t.game->point_in(*bar, 140, 100));
    EXPECT_FALSE(t.game->point_in(*bar, 100, 170));
}

TEST(Collision, PreciseMasksLetANearMissThrough) {
    // Two triangles whose boxes overlap but whose pixels don't.
    auto sprites = std::make_shared<SpriteRegistry>();
    // Fills the cells strictly on one side of the diagonal x + y = 9 and leaves the diagonal
    // itself empty, so the two shapes share no cell when placed at the same spot.
    auto tri = [](const char* name, bool upper) {
        Sprite s;
        s.name = name;
        s.width = s.height = 10;
        Image img;
        img.w = img.h = 10;
        img.rgba.assign(100, 0xffffffffu);
        s.frames.push_back(img);
        Mask m;
        m.precise = true;
        m.w = m.h = 10;
        std::vector<std::uint8_t> cells(100, 0);
        m.x1 = m.y1 = 0;
        // The last column and row, counted in, so a box of ten runs from 0 to 9.
        m.x2 = m.y2 = 9;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                if (upper ? x + y < 9 : x + y > 9) cells[y * 10 + x] = 1;
        m.set_cells(cells);
        s.masks.push_back(m);
        return s;
    };
    sprites->add(tri("upper", true));
    sprites->add(tri("lower", false));
    RecordingLog log;
    Game g(Services{.log = &log}, sprites);
    g.kinds().add<T_Logger>();
    g.add_scene(SceneDef{});
    g.start();
    Entity* a = g.create<T_Logger>(0, 0);
    Entity* b = g.create<T_Logger>(0, 0);
    // Replaces the sprite chosen in on_create, which this registry doesn't hold. 0 and 1 follow
    // the order in which the triangles were added.
    a->sprite_index = 0;
    b->sprite_index = 1;
    EXPECT_FALSE(g.overlaps(*a, 0, 0, *b));
    // Moved by (1, 1), the upper triangle's cell (4, 4) lands on (5, 5), whose sum of 10 belongs
    // to the lower one.
    EXPECT_TRUE(g.overlaps(*a, 1, 1, *b));
}

class T_Wall : public Entity {
public:
    static constexpr int kind_number = 201;
    static constexpr const char* kind_name = "T_Wall";
    void on_create(Game& g) override {
        sprite_index = g.sprite_id("T_Box_8");
        // Stretches the small box sideways a hundredfold, so that the wall lies under each x the
        // test uses: 100, 200 and 300.
        image_xscale = 100;
        solid = true;
    }
};

TEST(Collision, MoveContactSolidStopsOnePixelShortAndNeverEntersASolid) {
    TinyGame t;
    t.game->kinds().add<T_Wall>();
    t.game->create<T_Wall>(0, 500);        // solid from y = 500 down
    T_Logger* e = t.add("e", 100, 400.3);  // its box ends at 416.3
    // Direction 270 is down, towards larger y. The move goes in whole pixels and keeps the
    // fraction: 84 steps take 400.3 to 484.3, where the box ends at 500.3 and still counts as
    // free; one more would share row 500 with the wall.
    t.game->move_contact_solid(*e, 270, 200);
    EXPECT_NEAR(e->y, 484.3, 1e-9);
    EXPECT_TRUE(t.game->place_free(*e, e->x, e->y));
    EXPECT_FALSE(t.game->place_free(*e, e->x, e->y + 1));
    // Bounded by the distance.
    T_Logger* f = t.add("f", 300, 100);
    t.game->move_contact_solid(*f, 270, 7.5);
    EXPECT_NEAR(f->y, 107.5, 1e-9);
    // Already touching: stays.
    T_Logger* h = t.add("h", 200, 490);
    // At 490 the box ends at 506 and is already in the wall. The entity is neither moved on nor
    // pushed back out.
    t.game->move_contact_solid(*h, 270, 50);
    EXPECT_EQ(h->y, 490);
}

TEST(Collision, PlaceFreeSeesWhatIsSolidNowHoweverItBecameSo) {
    TinyGame t;
    T_Logger* e = t.add("e", 100, 100);
    T_Logger* w = t.add("w", 100, 100);
    EXPECT_TRUE(t.game->place_free(*e, 100, 100));
    w->solid = true;  // long after its creation
    EXPECT_FALSE(t.game->place_free(*e, 100, 100));
    EXPECT_TRUE(t.game->place_free(*w, 100, 100));  // never blocked by itself
    w->solid = false;
    EXPECT_TRUE(t.game->place_free(*e, 100, 100));
    w->solid = true;
    t.game->destroy(*w);
    // Checked before and after a frame: the solid must stop blocking at once, and clearing it away
    // at the frame's end must not bring it back.
    EXPECT_TRUE(t.game->place_free(*e, 100, 100));
    t.game->frame();
    EXPECT_TRUE(t.game->place_free(*e, 100, 100));
}

// The game's own state, opaque to the runtime.
struct T_State : GameState {
    double Score = 0;
    void visit(FieldSink& out) const override { out.field("Score", Score); }
};

TEST(Scenes, ChangesHappenAtTheEndOfTheFrameAndResetEntitiesAndFrameRate) {
    TinyGame t(2);
    t.add("a", 0, 0);
    // A value neither scene uses, so the 31 found later can come from nowhere but S1's own speed.
    t.game->set_room_speed(99);
    auto state = std::make_unique<T_State>();
    // Taken before the pointer is handed over. Moving a unique_ptr leaves the object where it is,
    // so the reference stays good as long as the game keeps the state, and its address can be
    // compared after the scene change.
    T_State& st = *state;
    t.game->set_game_state(std::move(state));
    st.Score = 7;
    t.game->goto_next_scene();
    EXPECT_EQ(t.game->scene_index(), 0);
    t.game->frame();
    EXPECT_EQ(t.game->scene_index(), 1);
    // What that frame drew stays its own picture, colour and all, until the next frame draws
    // the new scene: a window showing it between frames shows what the frame drew.
    EXPECT_EQ(t.game->draw_list().background, (Rgb{10, 20, 30}));
    EXPECT_EQ(t.game->draw_list().cmds.size(), 1u);
    EXPECT_EQ(t.game->entity_count(), 0);
    EXPECT_EQ(t.game->room_speed(), 31);
    EXPECT_EQ(t.game->game_state(), &st);  // the game's state survives
    EXPECT_EQ(st.Score, 7);
    t.add("b", 0, 0);
    t.game->restart_scene();
    t.game->frame();
    EXPECT_EQ(t.game->scene_index(), 1);
    EXPECT_EQ(t.game->entity_count(), 0);
    // The last frame drew S1 before the restart took effect, so the picture now has the second
    // scene's colour.
    EXPECT_EQ(t.game->draw_list().background, (Rgb{11, 20, 30}));
}

// What a recorder of runs sees: each scene start before its layout, each frame's input as the
// frame takes it, the load events, the prompts' answers and the end of each frame.
TEST(Scenes, AnInputObserverSeesSceneStartsAndAllThatEachFrameTakes) {
    struct Journal : InputObserver {
        std::vector<std::string> lines;
        void scene_starting(Game& g) override {
            // The entity count is part of the line because it proves the order: each scene's
            // layout holds one logger, so 0 means the call came before it was laid out.
            lines.push_back("start " + g.scene().name + " with " +
                            std::to_string(g.entity_count()) + " entities");
        }
        void frame_starting(Game& g) override {
            lines.push_back("frame " + std::to_string(g.frame_number()) +
                            (g.input().pointer_pressed() ? " press" : "") +
                            (g.input().key_pressed(Key::K) ? " k" : ""));
        }
        void ad_events_taken(Game&, const std::vector<AdEvent>& events) override {
            // Uses at(), which throws on an empty list, so a call without events would fail the
            // test. The second frame takes none and has no such line.
            lines.push_back("ads " + events.at(0).type);
        }
        void prompt_answered(Game&, double answer) override {
            lines.push_back("answer " + std::to_string(static_cast<int>(answer)));
        }
        void frame_ended(Game&) override { lines.push_back("end"); }
    } journal;
    RecordingAds ads;
    Game g(Services{.ads = &ads}, test::sprites_with_test_boxes());
    g.kinds().add<T_Logger>();
    for (const char* name : {"S0", "S1"}) {
        SceneDef s;
        s.name = name;
        s.layout = {{T_Logger::kind_number, 0, 0}};
        g.add_scene(s);
    }
    g.set_input_observer(&journal);
    // The expected lines hold no start of S0: beginning at index 1 doesn't pass through the first
    // scene.
    g.start(1);  // straight into the second scene
    EXPECT_EQ(g.scene_index(), 1);
    g.input().press_at(1, 2);
    g.input().key(Key::K);
    ads.push_event({"banner_load", true, 320, 50});
    g.frame();
    // No prompt service was given, so the default of 4 comes back as the answer, and the observer
    // hears of it between the two frames.
    g.prompt_integer("?", 4, {});
    // Takes effect when the next frame is over, which is why the second "start S1" follows the
    // last "end". Frame 2 shows neither press nor k, as both lasted for one frame.
    g.restart_scene();
    g.frame();
    EXPECT_EQ(journal.lines, (std::vector<std::string>{
                                 "start S1 with 0 entities", "frame 1 press k", "ads banner_load",
                                 "end", "answer 4", "frame 2", "end", "start S1 with 0 entities"}));
}

// Entity ids go on rising across scenes; a game that carries on another's state can carry its
// next id too, but never back onto a live entity's.
TEST(Scenes, TheNextEntityIdCarriesOverButNeverBelowALiveOne) {
    TinyGame t;
    EntityId next = t.game->next_entity_id();
    EXPECT_EQ(t.add("a", 0, 0)->id, next);
    // next is now the id of the live a, so it is refused, and so is the value that stands for no
    // entity. A refusal is told by the return value alone.
    EXPECT_FALSE(t.game->set_next_entity_id(next));
    EXPECT_FALSE(t.game->set_next_entity_id(kNoEntity));
    ASSERT_TRUE(t.game->set_next_entity_id(next + 1000));
    EXPECT_EQ(t.add("b", 0, 0)->id, next + 1000);
}

// A lean game runs every handler, the draw handlers of kinds that have their own included, but
// makes no draw command and passes by the base draw handlers, which only draw.
class T_Plain : public Entity {
public:
    // The same number as T_Wall. Each Game has its own table of kinds and no test adds both to one
    // game, which has to stay so.
    static constexpr int kind_number = 201;
    static constexpr const char* kind_name = "T_Plain";
    void on_create(Game& g) override { sprite_index = g.sprite_id("T_Box_32"); }
};

TEST(Frame, ALeanGameRunsItsOwnDrawHandlersButDrawsNothing) {
    TinyGame t;
    t.game->kinds().add<T_Plain>();
    t.add("own", 0, 0);
    t.game->create<T_Plain>(10, 10);
    t.game->frame();
    // One command from the logger's own on_draw and one from the base handler that draws T_Plain.
    EXPECT_EQ(t.game->draw_list().cmds.size(), 2u);
    t.game->set_lean(true);
    t.journal.clear();
    t.game->frame();
    // The logger's on_draw still ran, as its note shows, and called draw_self; in a lean game that
    // call leaves no command behind.
    EXPECT_TRUE(t.game->draw_list().cmds.empty());
    EXPECT_NE(std::find(t.journal.begin(), t.journal.end(), "own.draw"), t.journal.end());
    EXPECT_NE(std::find(t.journal.begin(), t.journal.end(), "own.gui"), t.journal.end());
}

TEST(Animation, WrapsAndSignalsTheEnd) {
    TinyGame t;
    T_Logger* e = t.add("e", 0, 0);
    // The box sprite has a single frame, so image_index wraps on reaching 1. The whole frame is
    // taken off and the rest kept: 1.2 becomes 0.2, not 0.
    e->image_speed = 0.4;
    int ends = 0;
    for (int i = 0; i < 5; ++i) {
        t.journal.clear();
        t.game->frame();
        ends += static_cast<int>(std::count(t.journal.begin(), t.journal.end(), "e.animend"));
    }
    // One frame: 0.4, 0.8, 1.2 -> 0.2 (end), 0.6, 1.0 -> 0 (end).
    EXPECT_EQ(ends, 2);
    EXPECT_NEAR(e->image_index, 0.0, 1e-9);
}

TEST(Kinds, AnUnknownNumberCreatesNothingAndSaysSoUnlessTheKindIsOptional) {
    TinyGame t;
    EXPECT_EQ(t.game->create_kind(999, 0, 0), nullptr);
    ASSERT_EQ(t.log.lines.size(), 1u);
    EXPECT_EQ(t.log.lines[0], "create_kind: no kind numbered 999 (scene S0)");

    EXPECT_EQ(t.game->create_optional_kind(998, 0, 0), nullptr);
    // Still the one line from the call before: the optional form returns null without a word in
    // the log.
    EXPECT_EQ(t.log.lines.size(), 1u);
    EXPECT_EQ(t.game->entity_count(), 0);

    Entity* known = t.game->create_optional_kind(T_Logger::kind_number, 5, 6);
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(known->kind, T_Logger::kind_number);
    EXPECT_EQ(known->x, 5);
    EXPECT_EQ(t.log.lines.size(), 1u);
}

}  // namespace
}  // namespace gx
