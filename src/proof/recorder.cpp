/*
 * Keeps a replayable record of the run in run_, fed by the game's observer calls. A start of the
 * game scene clears the old run and saves the state it starts from; the first frame adds the store
 * values, and from then on the frame counter stamps each event as it is appended. A game over
 * closes the record, but run_ stays whole until the next scene start, so proof_for can still copy
 * it, put in the claimed score and write it out. active_, over_ and overflow_ decide between them
 * whether anything more is recorded.
 */
#include "proof/recorder.h"

#include "core/kinds.h"
#include "core/scenes.h"

namespace gx::proof {

Recorder::Recorder(Game& g) : game_(g), previous_(g.input_observer()) {
    g.set_input_observer(this);
}

// Puts the earlier observer back only while this recorder is still the attached one, so that an
// observer set later is not displaced.
Recorder::~Recorder() {
    if (game_.input_observer() == this) game_.set_input_observer(previous_);
}

void Recorder::scene_starting(Game& g) {
    // A start of any other scene drops the last run as well, and proof_for then returns nothing.
    active_ = g.scene().name == kSceneLevel;
    over_ = overflow_ = developer_key_ = false;
    run_.events.clear();
    run_.frames = 0;
    if (!active_) return;
    run_.sim = simulation_id();
    if (System* sys = g.services().system) {
        run_.platform = sys->platform();
        run_.browser = sys->in_browser();
        run_.display_w = sys->display_width();
        run_.display_h = sys->display_height();
    } else {
        run_.platform = Platform::other;
        run_.browser = false;
        run_.display_w = run_.display_h = 0;
    }
    run_.globals = globals(g);
    run_.rng = g.rng().state();
    run_.next_id = g.next_entity_id();
    // The replay puts its pointer at this same place before it starts, so a key tap with the
    // pointer still here needs no move event.
    pointer_x_ = run_.pointer_x = g.input().pointer_x();
    pointer_y_ = run_.pointer_y = g.input().pointer_y();
}

namespace {

Event event(Event::Type type, std::uint64_t frame) {
    Event e;
    e.type = type;
    e.frame = frame;
    return e;
}

Event placed(Event::Type type, std::uint64_t frame, double x, double y) {
    Event e = event(type, frame);
    e.x = x;
    e.y = y;
    return e;
}

}  // namespace

// An event past the limit is dropped, and overflow_ then withholds the whole proof: a record with
// a gap would replay as a different run.
void Recorder::add(Event e) {
    if (run_.events.size() >= kMaxEvents) {
        overflow_ = true;
        return;
    }
    run_.events.push_back(std::move(e));
}

void Recorder::frame_starting(Game& g) {
    if (!active_ || over_ || overflow_) return;
    if (run_.frames == 0) {
        // The scene's layout has been created: the controller has read the store.
        const Globals& gl = globals(g);
        run_.store = {gl.games_nb,  gl.jumps_nb,        gl.time_played,
                      gl.highscore, gl.score_cumulated, gl.tips};
    }
    if (run_.frames >= kMaxFrames) {
        overflow_ = true;
        return;
    }
    const std::uint64_t f = ++run_.frames;
    const Input& in = g.input();
    if (!in.tapped()) return;  // the pointer's place counts only for a tap
    // A press carries its own place; a key tap reads the pointer where it stands, which the
    // record gives only when it has moved since.
    double x = in.pointer_x(), y = in.pointer_y();
    if (in.pointer_pressed()) {
        add(placed(Event::Type::press, f, x, y));
    } else if (x != pointer_x_ || y != pointer_y_) {
        add(placed(Event::Type::move, f, x, y));
    }
    pointer_x_ = x;
    pointer_y_ = y;
    if (!in.any_key_pressed()) return;
    for (int k = 0; k < static_cast<int>(Key::Count); ++k) {
        Key key = static_cast<Key>(k);
        // A controller's button is its own event, which makes the nameless key press too.
        if (!in.key_pressed(key) || (key == Key::Other && in.pad_pressed())) continue;
        Event e = event(Event::Type::key, f);
        e.key = key;
        add(std::move(e));
        developer_key_ = developer_key_ || is_developer_key(key);
    }
    if (in.pad_pressed()) add(event(Event::Type::pad, f));
}

void Recorder::ad_events_taken(Game&, const std::vector<AdEvent>& events) {
    if (!active_ || over_ || overflow_) return;
    for (const AdEvent& ev : events) {
        Event e = placed(Event::Type::ad, run_.frames, ev.width, ev.height);
        e.ad_type = ev.type;
        e.ad_loaded = ev.loaded;
        add(std::move(e));
    }
}

void Recorder::prompt_answered(Game&, double answer) {
    if (!active_ || over_ || overflow_) return;
    Event e = event(Event::Type::answer, run_.frames);
    e.answer = answer;
    add(std::move(e));
}

void Recorder::frame_ended(Game& g) {
    if (!active_ || over_) return;
    if (!g.first_of(kind::O_Game_Over)) return;
    // Set before the callback and tested on entry, so on_game_over is called at most once a run. A
    // run that overflowed also ends here, but proof_for gives it no text and the callback is
    // skipped.
    over_ = true;
    if (on_game_over) {
        if (std::optional<std::string> text = proof_for(globals(g).Score)) on_game_over(*text);
    }
}

std::optional<std::string> Recorder::proof_for(double score) const {
    if (!active_ || overflow_ || run_.frames == 0) return std::nullopt;
    // The score goes into a copy, so asking does not change the record and may be repeated with
    // another score.
    Proof p = run_;
    p.score = score;
    std::string text = write_proof(p);
    if (text.size() > kMaxBytes) return std::nullopt;
    return text;
}

}  // namespace gx::proof
