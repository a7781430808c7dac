/*
 * Judges a proof by playing it. verify reads the text, turns away another build's sim and passes
 * the rest to replay, which restores the start state in a fresh Game on in-memory services, feeds
 * in each frame's events, runs the frame and then checks what came of it. The first check that
 * fails ends the replay with its reason; the one way to be accepted is a post of the claimed score
 * in the last claimed frame. The functions at the end turn a verdict into one line of JSON.
 */
#include "proof/verify.h"

#include <cstdio>
#include <deque>
#include <exception>
#include <map>

#include "core/boot.h"
#include "core/scenes.h"
#include "runtime/art/sprite_loader.h"
#include "runtime/real_text.h"
#include "runtime/recording.h"
#include "storage/store_access.h"

namespace gx::proof {

namespace {

// The store of a replay: in memory, holding what the run's scene read.
class MemoryFiles final : public SecureMapFiles {
public:
    bool save(std::string_view name, const StringMap& map) override {
        files_[std::string(name)] = map;
        return true;
    }
    std::optional<StringMap> load(std::string_view name) override {
        auto it = files_.find(std::string(name));
        if (it == files_.end()) return std::nullopt;
        // Hands out a copy, so changes made to it reach the store only through save.
        return it->second;
    }
    bool exists(std::string_view name) override { return files_.count(std::string(name)) != 0; }
    bool remove(std::string_view name) override {
        files_.erase(std::string(name));
        return true;
    }

private:
    std::map<std::string, StringMap> files_;
};

// The score the game posts. Always signed in, so that the game posts at its game over.
class PostedScore final : public Leaderboard {
public:
    bool available() override { return true; }
    void post_score(const std::string&, double s) override {
        // The first post is the one judged; a second in the same frame cannot replace its score.
        if (!posted) score = s;
        posted = true;
    }
    void sign_in() override {}
    void show_leaderboards() override {}
    bool posted = false;
    double score = 0;
};

// Sees the replay's scene starts, so that a run that starts over before its game over is told.
class SceneStarts final : public InputObserver {
public:
    // Counts the start of any scene. The run's own start makes it 1, so the replay refuses from 2
    // on.
    void scene_starting(Game&) override { ++count; }
    int count = 0;
};

Verdict refuse(std::string reason) {
    Verdict v;
    v.reason = std::move(reason);
    return v;
}

int scene_numbered(Game& g, const char* name) {
    for (int i = 0; i < g.scene_count(); ++i)
        if (g.scene_def(i).name == name) return i;
    return -1;
}

// The store as the run's scene found it; every value written so that it reads back as the very
// number the run read.
void fill_store(Game& g, const StoreValues& s) {
    SiniContext ctx = store(g);
    vrk_sini_open(ctx, kSettingsFile);
    auto put = [&](const char* section, const char* key, double v) {
        vrk_sini_write_string(ctx, section, key, shortest_real(v));
    };
    put("stats", "games_nb", s.games_nb);
    put("stats", "jumps_nb", s.jumps_nb);
    put("stats", "time_played", s.time_played);
    put("stats", "highscore", s.highscore);
    put("stats", "score_cumulated", s.score_cumulated);
    put("tips", "activated", s.tips);
    vrk_sini_close(ctx);
}

Verdict run(const Proof& p, const ReplayOptions& options) {
    // Looked for before a game is built, so that such a proof costs no replay.
    for (const Event& e : p.events)
        if (e.type == Event::Type::key && is_developer_key(e.key))
            return refuse("used a developer key (" + std::string(event_key_name(e.key)) +
                          ") at frame " + std::to_string(e.frame));

    // The services are declared before the game that holds pointers to them, so they are destroyed
    // after it.
    MemoryFiles files;
    RecordingSystem system;
    system.platform_value = p.platform;
    system.browser = p.browser;
    system.display_w = p.display_w;
    system.display_h = p.display_h;
    RecordingParseApi backend;
    RecordingAds ads;
    PostedScore board;
    // No sound: what plays changes what the game asks of its sound output and nothing else.
    Game g(Services{.audio = nullptr,
                    .files = &files,
                    .log = nullptr,
                    .system = &system,
                    .backend = &backend,
                    .ads = &ads,
                    .leaderboard = &board},
           shared_sprites());
    register_game(g);
    g.set_lean(options.lean);
    const int level = scene_numbered(g, kSceneLevel);
    if (level < 0) return refuse("this build has no game scene");

    // What boot left for the game scene: its view, from the platform and the display.
    Sr_Screen_Resolution(g);
    // Has to be done before g.start, because the scene's controller reads these values while its
    // layout is created.
    fill_store(g, p.store);
    // Assigned after the set-up above, so the recorded globals replace whatever that left in them.
    globals(g) = p.globals;
    if (!g.rng().set_state(p.rng)) return refuse("rng out of range");
    if (!g.set_next_entity_id(p.next_id)) return refuse("next_id out of range");
    g.input().move_to(p.pointer_x, p.pointer_y);

    std::deque<double> answers;
    // The prompter cannot return a verdict, so it notes the frame of the first unanswered prompt
    // here and the loop below refuses once the frame is over.
    std::uint64_t asked_without_answer = 0;
    g.set_prompter([&](Game& game, const PromptRequest&) -> std::optional<double> {
        if (answers.empty()) {
            if (!asked_without_answer) asked_without_answer = game.frame_number();
            return std::nullopt;
        }
        double a = answers.front();
        answers.pop_front();
        return a;
    });
    SceneStarts starts;
    // Attached before g.start, so that the run's own start is counted.
    g.set_input_observer(&starts);
    g.start(level);

    // Index of the first event not yet handed over. It moves on only while the event's frame
    // equals f, so the events must be in frame order, which read_proof checks. With events at
    // frames 3, 3 and 7, frame 3 takes two, frames 4 to 6 take none and frame 7 takes one; an
    // event out of order would hold back all those after it.
    std::size_t next = 0;
    for (std::uint64_t f = 1; f <= p.frames; ++f) {
        for (; next < p.events.size() && p.events[next].frame == f; ++next) {
            const Event& e = p.events[next];
            switch (e.type) {
                case Event::Type::ad:
                    ads.push_event({e.ad_type, e.ad_loaded, e.x, e.y});
                    break;
                case Event::Type::move:
                    g.input().move_to(e.x, e.y);
                    break;
                case Event::Type::press:
                    g.input().press_at(e.x, e.y);
                    break;
                case Event::Type::key:
                    g.input().key(e.key);
                    break;
                case Event::Type::pad:
                    // The record does not say which button was pressed, so one button stands for
                    // them all. The recorder leaves out the nameless key press that comes with it,
                    // since this call makes that press again.
                    g.input().pad_button(PadButton::a);
                    break;
                case Event::Type::answer:
                    answers.push_back(e.answer);
                    break;
            }
        }
        g.frame();
        // Called before the checks, so a test also sees the frame that ends the replay.
        if (options.after_frame) options.after_frame(g, f);
        auto at = [f] { return " at frame " + std::to_string(f); };
        if (asked_without_answer)
            return refuse("the replay asks a prompt that the run did not answer" + at());
        // An answer must be used in the frame it was recorded for; none is carried over to a later
        // prompt.
        if (!answers.empty())
            return refuse("the run answers a prompt that the replay does not ask" + at());
        // Tested before quitting and restarting, so a game over still counts when its own frame
        // also does one of those. As f never passes p.frames, a post that is not early is in the
        // claimed frame. The score must then match exactly, with no tolerance.
        if (board.posted) {
            if (f < p.frames)
                return refuse("the replay's game over comes" + at() + ", not at frame " +
                              std::to_string(p.frames) + " as the proof claims");
            if (board.score != p.score)
                return refuse("the replay scores " + shortest_real(board.score) + ", not the " +
                              shortest_real(p.score) + " the proof claims");
            Verdict ok;
            ok.ok = true;
            ok.score = board.score;
            ok.frames = f;
            return ok;
        }
        if (g.quit_requested()) return refuse("the game quits" + at() + " before any game over");
        if (starts.count > 1)
            return refuse("the scene starts again" + at() + " before any game over");
    }
    // Reached when all the claimed frames have run without a post, and at once for a claim of 0
    // frames.
    return refuse("no game over at frame " + std::to_string(p.frames) +
                  " where the proof claims one");
}

}  // namespace

Verdict replay(const Proof& p, const ReplayOptions& options) {
    // Builds with assertions check still kinds with an exception; whatever stops a replay
    // refuses the proof rather than the verifier.
#if defined(__cpp_exceptions)
    try {
        return run(p, options);
    } catch (const std::exception& e) {
        return refuse(std::string("the replay failed: ") + e.what());
    }
#else
    return run(p, options);
#endif
}

Verdict verify(std::string_view text, const ReplayOptions& options) {
    ReadResult r = read_proof(text);
    const std::string ours = simulation_id();
    // Another version's proof is named as such, even when the rest of it is not ours to read.
    if (r.stage >= ReadResult::Stage::body && r.sim != ours)
        return refuse("made by another game version (sim " + r.sim + ")");
    if (r.stage != ReadResult::Stage::read) return refuse(r.error);
    return replay(*r.proof, options);
}

namespace {

void put_json_string(std::string& out, std::string_view s) {
    out += '"';
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// The verdict's members after `out`, which opens the object.
std::string with_verdict(std::string out, const Verdict& v) {
    if (v.ok) {
        out += "\"ok\":true,\"score\":" + shortest_real(v.score) +
               ",\"frames\":" + std::to_string(v.frames) + "}";
    } else {
        out += "\"ok\":false,\"reason\":";
        put_json_string(out, v.reason);
        out += '}';
    }
    return out;
}

}  // namespace

std::string verdict_json(const Verdict& v) {
    return with_verdict("{", v);
}

// Opens the object with the id and lets with_verdict add the rest and the closing brace, so an id
// of a7 gives {"id":"a7","ok":true, and so on.
std::string worker_answer(const std::optional<std::string>& id, const Verdict& v) {
    std::string out = "{\"id\":";
    if (id)
        put_json_string(out, *id);
    else
        out += "null";
    out += ',';
    return with_verdict(std::move(out), v);
}

}  // namespace gx::proof
