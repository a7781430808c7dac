#include "runtime/game.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "runtime/motion.h"
#include "runtime/portable_math.h"

namespace gx {

// ---- life cycle --------------------------------------------------------------------------------

Game::Game(Services services, std::shared_ptr<const SpriteRegistry> sprites)
    : services_(services), sprites_(std::move(sprites)) {
    if (!services_.log) services_.log = &null_log_;
    if (!sprites_) sprites_ = std::make_shared<SpriteRegistry>();
}

Game::~Game() = default;

void Game::start(int scene_index) {
    if (scene_index >= 0 && scene_index < scene_count()) start_scene(scene_index);
}

void Game::start_scene(int index) {
    // Leaving a scene destroys its entities without their destroy handlers: nothing outlives it.
    entities_.clear();
    by_kind_.clear();
    for (auto& list : by_phase_) list.clear();
    alarmed_.clear();
    solids_.clear();
    walked_.clear();
    drawn_.clear();
    still_.clear();
    by_id_.clear();
    any_destroyed_ = false;
    destroyed_kinds_.clear();
    destroyed_in_ = 0;
    scene_ = index;
    const SceneDef& s = scene();
    room_speed_ = s.speed;
    views_enabled_ = s.views_enabled;
    if (s.views_enabled) {
        view_ = s.view0;
    } else {
        view_ = ViewRect{0, 0, s.width, s.height, 0, s.width, s.height};
    }
    draw_.background = s.background;
    if (observer_) observer_->scene_starting(*this);
    for (const LayoutItem& item : s.layout) create_kind(item.kind, item.x, item.y);
}

// ---- scenes ----------------------------------------------------------------------------------

void Game::goto_next_scene() {
    change_ = Change::next;
}

void Game::goto_scene(int index) {
    change_ = Change::go;
    change_target_ = index;
}

void Game::restart_scene() {
    change_ = Change::restart;
}

// ---- the frame -------------------------------------------------------------------------------

// An entity created during a phase joins from the next phase on: each phase walks the entities
// that existed when it began (creation appends, so a count taken at the start is enough).
#define GX_PHASE(list, call)                      \
    do {                                          \
        std::size_t n_ = (list).size();           \
        for (std::size_t i_ = 0; i_ < n_; ++i_) { \
            Entity& e = *(list)[i_];              \
            if (!e.destroyed()) call;             \
        }                                         \
    } while (0)

// The same rule for a phase's own list: it only grows while the phase runs, so it is walked by
// index up to the count it had at the start.
template <class F>
void Game::run_handlers(HandlerPhase phase, F&& call) {
    const std::vector<Entity*>& list = by_phase_[static_cast<std::size_t>(phase)];
    std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        Entity& e = *list[i];
        if (!e.destroyed()) call(e);
    }
}

void Game::frame() {
    ++frame_number_;
    // Kept whole while this frame runs, for a prompt that holds the frame.
    shown_.view = draw_.view;
    shown_.background = draw_.background;
    shown_.cmds.swap(draw_.cmds);
    draw_.clear();
    in_frame_ = true;
    if (observer_) observer_->frame_starting(*this);

    if (services_.ads) {
        std::vector<AdEvent> events = services_.ads->take_events();
        if (observer_ && !events.empty()) observer_->ad_events_taken(*this, events);
        for (const AdEvent& ev : events)
            run_handlers(kAdEvents, [&](Entity& e) { e.on_ad_event(*this, ev); });
    }

    run_handlers(kBeginSteps, [this](Entity& e) { e.on_begin_step(*this); });
    run_alarms();
    run_input();
    run_handlers(kSteps, [this](Entity& e) { e.on_step(*this); });
    run_motion();
    run_contacts();
    run_handlers(kEndSteps, [this](Entity& e) { e.on_end_step(*this); });
    run_animation();
    run_draw();

    in_frame_ = false;
    if (on_frame_drawn) on_frame_drawn(*this);
    if (observer_) observer_->frame_ended(*this);
    sounds_.clear();
    input_.end_frame();
    reap();

    if (services_.audio) services_.audio->advance(1000.0 / room_speed_);

    Change change = change_;
    change_ = Change::none;
    switch (change) {
        case Change::none:
            break;
        case Change::restart:
            start_scene(scene_);
            break;
        case Change::next:
            if (scene_ + 1 < scene_count()) start_scene(scene_ + 1);
            break;
        case Change::go:
            if (change_target_ >= 0 && change_target_ < scene_count()) start_scene(change_target_);
            break;
    }
}

void Game::run_alarms() {
    // Entities created from here on have a later order and wait for the next frame.
    const std::uint64_t limit = next_order_;
    std::uint64_t listings = alarm_listings_;
    for (std::size_t i = 0; i < alarmed_.size(); ++i) {
        Entity& e = *alarmed_[i];
        if (e.order >= limit) break;
        if (e.destroyed()) continue;
        std::array<int, 12>& al = e.alarm.a_;
        for (int a = 0; a < static_cast<int>(al.size()); ++a) {
            auto k = static_cast<std::size_t>(a);
            if (al[k] > 0 && --al[k] == 0) {
                al[k] = -1;
                e.on_alarm(*this, a);
                if (e.destroyed()) break;
            }
        }
        if (alarm_listings_ != listings) {
            // A handler listed an older entity: this one moved up.
            listings = alarm_listings_;
            i = static_cast<std::size_t>(std::find(alarmed_.begin(), alarmed_.end(), &e) -
                                         alarmed_.begin());
        }
    }
}

void Game::run_input() {
    if (!input_.pointer_pressed()) return;
    double px = input_.pointer_x(), py = input_.pointer_y();
    run_handlers(kPresses, [&](Entity& e) {
        if (e.wants_press() && point_in(e, px, py)) e.on_press(*this);
    });
}

namespace {

// The motion phase's rule for one entity; also run on a copy of a still entity's fields, to
// check that it would have changed nothing.
template <class M>
void apply_motion(M& e) {
    e.xprevious = e.x;
    e.yprevious = e.y;
    apply_friction(e.hspeed, e.vspeed, e.friction);
    e.vspeed += e.gravity;
    e.x += e.hspeed;
    e.y += e.vspeed;
}

struct Motion {
    double x, y, xprevious, yprevious, hspeed, vspeed, gravity, friction;
    explicit Motion(const Entity& e)
        : x(e.x),
          y(e.y),
          xprevious(e.xprevious),
          yprevious(e.yprevious),
          hspeed(e.hspeed),
          vspeed(e.vspeed),
          gravity(e.gravity),
          friction(e.friction) {}
    // Bit for bit, so a zero that would have lost its sign counts as a change.
    bool operator==(const Motion& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

}  // namespace

void Game::check_still(const char* phase) const {
    for (std::size_t i = 0, n = still_.size(); i < n; ++i) {
        const Entity& e = *still_[i];
        if (e.destroyed()) continue;
        const char* broken = nullptr;
        Motion now(e), moved(e);
        apply_motion(moved);
        if (e.sprite_index >= 0)
            broken = "has a sprite";
        else if (!(moved == now))
            broken = "would move";
        if (broken)
            throw std::logic_error(kinds_.name(e.kind) + " is a still kind but entity " +
                                   std::to_string(e.id) + " " + broken + " in the " + phase +
                                   " of frame " + std::to_string(frame_number_));
    }
}

void Game::run_motion() {
    if (check_still_) check_still("motion");
    GX_PHASE(walked_, apply_motion(e));
}

void Game::run_contacts() {
    run_handlers(kContacts, [this](Entity& e) {
        for (int kind_number : e.contact_kinds()) {
            const auto& others = by_kind(kind_number);
            for (std::size_t j = 0, m = others.size(); j < m && !e.destroyed(); ++j) {
                Entity& o = *others[j];
                if (&o == &e || o.destroyed()) continue;
                if (overlaps(e, e.x, e.y, o)) e.on_contact(*this, o);
            }
        }
    });
}

void Game::run_animation() {
    if (check_still_) check_still("animation");
    // The frame count of the sprite last seen holds for the next entity of it, up to the next
    // handler (which sees the registry const, but might reach it otherwise).
    const SpriteRegistry& sprites = *sprites_;
    int sprite_count = sprites.size();
    int seen = -1, seen_frames = 0;
    GX_PHASE(walked_, {
        if (e.sprite_index >= 0 && e.sprite_index < sprite_count) {
            if (e.sprite_index != seen) {
                seen = e.sprite_index;
                seen_frames = sprites.get(seen).frame_count();
            }
            const int n = seen_frames;
            if (n > 0 && e.image_speed != 0) {
                e.image_index += e.image_speed;
                bool ended = false;
                // Within one turn of the ends fmod's answer is a plain subtraction (exact there,
                // so the same number), and that is where a running animation wraps.
                const double count = n;
                if (e.image_index >= count) {
                    e.image_index = e.image_index < 2 * count ? e.image_index - count
                                                              : std::fmod(e.image_index, count);
                    ended = true;
                } else if (e.image_index < 0) {
                    e.image_index =
                        (e.image_index > -count ? e.image_index : std::fmod(e.image_index, count)) +
                        count;
                    ended = true;
                }
                if (ended && !e.has_trait(Entity::kTraitPlainAnimationEnd)) {
                    e.on_animation_end(*this);
                    seen = -1;
                    sprite_count = sprites.size();
                }
            }
        }
    });
}

void Game::run_draw() {
    if (check_still_) check_still("draw");
    draw_.view = view_;
    // Kept from frame to frame, so drawing allocates nothing. Sorted by depth, larger first; at
    // one depth the overlay kinds' entities after the others, creation order kept among equals.
    // The key sits beside the entity, so the sort reads no entity. Those with a GUI handler are
    // sorted again on their own: a stable sort of a part is that part of the whole's.
    std::vector<Drawn>& order = draw_order_;
    std::vector<Drawn>& gui = gui_order_;
    // Filled by place, not pushed: one walk over every entity that may draw, with no check of
    // room for each.
    order.resize(drawn_.size());
    gui.resize(drawn_.size());
    std::size_t in_order = 0, in_gui = 0;
    for (Entity* e : drawn_) {
        if (e->destroyed() || !e->visible) continue;
        // The base draw handlers only draw: a lean game has nothing to gain from them.
        if (lean_ && e->has_trait(Entity::kTraitPlainDraw)) continue;
        const Drawn d{e->depth, e, e->has_trait(Entity::kTraitOverlay)};
        order[in_order++] = d;
        if (!e->plain(Entity::kPlainDrawGui)) gui[in_gui++] = d;
    }
    order.resize(in_order);
    gui.resize(in_gui);
    sort_by_depth(order, world_sorted_);
    sort_by_depth(gui, gui_sorted_);
    draw_layer_ = Layer::world;
    for (const Drawn& d : order)
        if (!d.e->destroyed()) d.e->on_draw(*this);
    draw_layer_ = Layer::gui;
    for (const Drawn& d : gui)
        if (!d.e->destroyed()) d.e->on_draw_gui(*this);
    draw_layer_ = Layer::world;
}

void Game::sort_by_depth(std::vector<Drawn>& order, SortedOrder& last) {
    auto same = [](const Drawn& a, const Drawn& b) {
        return a.e == b.e && a.over == b.over &&
               std::memcmp(&a.depth, &b.depth, sizeof a.depth) == 0;
    };
    if (order.size() == last.before.size() &&
        std::equal(order.begin(), order.end(), last.before.begin(), same)) {
        std::copy(last.after.begin(), last.after.end(), order.begin());
        return;
    }
    last.before.assign(order.begin(), order.end());
    sort_by_depth(order);
    last.after.assign(order.begin(), order.end());
}

void Game::sort_by_depth(std::vector<Drawn>& order) {
    auto behind = [](const Drawn& a, const Drawn& b) {
        return a.depth > b.depth || (a.depth == b.depth && !a.over && b.over);
    };
    if (std::is_sorted(order.begin(), order.end(), behind)) return;
    // A scene holds few distinct depths however many entities share them, mostly side by side
    // in creation order (a flock, a crowd of motes), so a stable sort is a count per key (depth,
    // overlay) of each run of equal keys and one copy of each run to its place: the same order
    // as std::stable_sort's, which stays for many keys and for a NaN (no order at all).
    constexpr std::size_t kMost = 64;
    Drawn keys[kMost];
    std::size_t distinct = 0, count[kMost] = {};
    std::vector<DepthRun>& runs = depth_runs_;
    runs.clear();
    auto same = [](const Drawn& a, const Drawn& b) {
        return a.depth == b.depth && a.over == b.over;
    };
    for (std::size_t i = 0, n = order.size(); i < n;) {
        const Drawn& d = order[i];
        std::size_t j = i + 1;
        while (j < n && same(order[j], d)) ++j;
        std::size_t k = 0;
        while (k < distinct && !same(keys[k], d)) ++k;
        if (k == distinct) {
            if (distinct == kMost || d.depth != d.depth) {
                std::stable_sort(order.begin(), order.end(), behind);
                return;
            }
            keys[distinct++] = d;
        }
        count[k] += j - i;
        runs.push_back({i, j, k});
        i = j;
    }
    // Where each key's entities start, larger depths first.
    std::size_t rank[kMost], start[kMost];
    for (std::size_t k = 0; k < distinct; ++k) rank[k] = k;
    std::sort(rank, rank + distinct,
              [&](std::size_t a, std::size_t b) { return behind(keys[a], keys[b]); });
    for (std::size_t r = 0, at = 0; r < distinct; ++r) {
        start[rank[r]] = at;
        at += count[rank[r]];
    }
    std::vector<Drawn>& sorted = draw_sorted_;
    sorted.resize(order.size());
    for (const DepthRun& run : runs) {
        auto from = order.begin() + static_cast<std::ptrdiff_t>(run.from);
        auto to = order.begin() + static_cast<std::ptrdiff_t>(run.to);
        std::copy(from, to, sorted.begin() + static_cast<std::ptrdiff_t>(start[run.depth]));
        start[run.depth] += run.to - run.from;
    }
    order.swap(sorted);
}

}  // namespace gx
