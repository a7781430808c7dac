#pragma once
// The runtime context: one game's entities, scenes, view, input, draw list, sounds, random
// generator and services. Every handler receives it. Two games can live side by side.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "runtime/audio.h"
#include "runtime/debug_log.h"
#include "runtime/draw_list.h"
#include "runtime/entity.h"
#include "runtime/game_state.h"
#include "runtime/input.h"
#include "runtime/input_observer.h"
#include "runtime/kind_registry.h"
#include "runtime/random.h"
#include "runtime/secure_map.h"
#include "runtime/services.h"
#include "runtime/sprites.h"

namespace gx {

struct LayoutItem {
    int kind = 0;
    double x = 0, y = 0;
};

struct SceneDef {
    std::string name;
    double width = kDesignWidth, height = kDesignHeight;
    double speed = 60;               // the scene's own frame rate
    std::vector<LayoutItem> layout;  // created in this order at every start
    bool views_enabled = false;
    ViewRect view0;  // used at start when views are enabled; otherwise the whole scene
    Rgb background = kBlack;
};

// A desktop window's wishes, applied by the window backend between frames.
struct WindowState {
    double width = kDesignWidth, height = kDesignHeight;
    double surface_width = kDesignWidth, surface_height = kDesignHeight;
    int centre_requests = 0;
    int revision = 0;  // bumped on every change
};

struct SoundCmd {
    enum class Op { play, stop_all, gain } op = Op::play;
    int sound = 0;
    bool loop = false;
    int priority = 0;
    double volume = 0;
    double ms = 0;
};

struct PromptRequest {
    std::string title;
    double default_value = 0;
};

// Answers a modal prompt while the frame that asked it waits (the window shows a dialog, a
// script looks up its answer); nullopt means cancelled.
using Prompter = std::function<std::optional<double>(Game&, const PromptRequest&)>;

struct Services {
    AudioOut* audio = nullptr;
    SecureMapFiles* files = nullptr;
    DebugLog* log = nullptr;
    System* system = nullptr;
    ParseApi* backend = nullptr;
    Ads* ads = nullptr;
    Leaderboard* leaderboard = nullptr;
};

class Game {
public:
    Game(Services services, std::shared_ptr<const SpriteRegistry> sprites);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The game's own state, which the runtime keeps and traces but never reads.
    GameState* game_state() { return game_state_.get(); }
    const GameState* game_state() const { return game_state_.get(); }
    void set_game_state(std::unique_ptr<GameState> state) { game_state_ = std::move(state); }

    // ---- set-up ---------------------------------------------------------------------------
    KindRegistry& kinds() { return kinds_; }
    const KindRegistry& kinds() const { return kinds_; }
    void add_scene(SceneDef scene) { scenes_.push_back(std::move(scene)); }
    // Starts the first scene, or the scene of that index (creating its layout); call once
    // before the first frame.
    void start(int scene_index = 0);

    // ---- the frame --------------------------------------------------------------------------
    // Runs one frame: first the services' events that came in since the last frame (each
    // handed to every entity), then begin step, alarms, input, step, motion, contact, end step,
    // animation, draw, GUI draw; then the frame observer; then removal of destroyed entities
    // and any scene change asked for during the frame.
    void frame();
    // Called after the GUI draw of every frame, before the scene change: the trace reads here.
    std::function<void(Game&)> on_frame_drawn;
    std::uint64_t frame_number() const { return frame_number_; }
    // Told of every scene start and of all that each frame takes from outside (null: nobody).
    void set_input_observer(InputObserver* observer) { observer_ = observer; }
    InputObserver* input_observer() const { return observer_; }
    // A lean game runs every handler as ever but makes no draw commands, and passes by the
    // draw handlers of kinds that keep the base ones (they only draw): for replays, which
    // need the state of every frame and no picture of it. draw_list() then stays empty.
    void set_lean(bool on) { lean_ = on; }
    bool lean() const { return lean_; }

    // ---- entities ---------------------------------------------------------------------------
    template <class T>
    T* create(double x, double y) {
        auto e = std::make_unique<T>();
        e->plain_ = Entity::plain_handlers<T>();
        e->traits_ = Entity::class_traits<T>();
        T* raw = e.get();
        adopt(std::move(e), T::kind_number, x, y);
        return raw;
    }
    // By kind number, for layouts and for kinds a part of the game knows only by number. An
    // unknown number creates nothing (null) and says so in the log.
    Entity* create_kind(int number, double x, double y);
    // The same for a kind a build may leave out (a test build of a few kinds): an unknown number
    // creates nothing, and that is no news.
    Entity* create_optional_kind(int number, double x, double y);
    void destroy(Entity& e);
    template <class T>
    void destroy_all() {
        destroy_all_of(T::kind_number);
    }
    // By kind number, for kinds a part of the game refers to before it has their class.
    void destroy_all_of(int kind_number);
    Entity* find(EntityId id) const;
    template <class T>
    T* get(EntityId id) const {
        Entity* e = find(id);
        return e && e->kind == T::kind_number ? static_cast<T*>(e) : nullptr;
    }
    // First live entity of the kind in creation order.
    template <class T>
    T* first() const {
        Entity* e = first_of(T::kind_number);
        return static_cast<T*>(e);
    }
    Entity* first_of(int kind_number) const;
    template <class T>
    bool exists() const {
        return first_of(T::kind_number) != nullptr;
    }
    int count_of(int kind_number) const;
    template <class T>
    int count() const {
        return count_of(T::kind_number);
    }
    template <class T, class F>
    void each(F&& f) {
        each_of(T::kind_number, [&](Entity& e) { f(static_cast<T&>(e)); });
    }
    template <class F>
    void each_of(int kind_number, F&& f) {
        const auto& list = by_kind(kind_number);
        for (std::size_t i = 0, n = list.size(); i < n; ++i)
            if (!list[i]->destroyed()) f(*list[i]);
    }
    // Live entities in creation order (destroyed ones are skipped by every query, and removed
    // after the frame).
    template <class F>
    void each_entity(F&& f) const {
        for (std::size_t i = 0, n = entities_.size(); i < n; ++i)
            if (!entities_[i]->destroyed()) f(*entities_[i]);
    }
    int entity_count() const;
    // The id the next entity created will have; ids go on rising across scenes.
    EntityId next_entity_id() const { return next_id_ + 1; }
    // For a game that carries on another's state; false (nothing changed) for an id that is
    // not above every live entity's.
    bool set_next_entity_id(EntityId id);
    // Whether every frame checks that the entities of still kinds (Entity::class_traits) kept
    // their promise; on by default in builds with assertions.
    bool checks_still() const { return check_still_; }
    void set_checks_still(bool on) { check_still_ = on; }

    // ---- collisions -------------------------------------------------------------------------
    // True when `e`, placed at (px, py), overlaps `other` (masks, scale and rotation included).
    bool overlaps(const Entity& e, double px, double py, const Entity& other) const;
    bool place_free(const Entity& e, double px, double py) const;
    bool place_meeting(const Entity& e, double px, double py, int kind_number) const;
    Entity* instance_place(const Entity& e, double px, double py, int kind_number) const;
    // First entity of the kind whose mask covers the world point.
    Entity* instance_position(double px, double py, int kind_number) const;
    bool point_in(const Entity& e, double px, double py) const;
    // Moves `e` in `direction` degrees (0 right, 90 up) one pixel at a time until the next step
    // would touch a solid, by at most `max_distance`. An entity already touching one stays.
    void move_contact_solid(Entity& e, double direction, double max_distance);
    // World bounding box of the entity's mask at its position; false when it has no mask.
    bool bbox(const Entity& e, double px, double py, double& x1, double& y1, double& x2,
              double& y2) const;

    // ---- scenes and view ----------------------------------------------------------------------
    int scene_index() const { return scene_; }
    int scene_count() const { return static_cast<int>(scenes_.size()); }
    const SceneDef& scene() const { return scenes_[static_cast<std::size_t>(scene_)]; }
    SceneDef& scene_def(int index) { return scenes_[static_cast<std::size_t>(index)]; }
    // Take effect at the end of the frame.
    void goto_next_scene();
    void goto_scene(int index);
    void restart_scene();
    ViewRect& view() { return view_; }
    const ViewRect& view() const { return view_; }
    // Whether the scene is seen through its view; at every start, as the scene says.
    bool views_enabled() const { return views_enabled_; }
    void set_views_enabled(bool on) { views_enabled_ = on; }
    double room_speed() const { return room_speed_; }
    void set_room_speed(double fps) { room_speed_ = fps; }
    WindowState& window() { return window_; }
    void end_application() { quit_ = true; }
    bool quit_requested() const { return quit_; }

    // ---- input ------------------------------------------------------------------------------
    Input& input() { return input_; }
    const Input& input() const { return input_; }

    // ---- drawing (inside draw handlers) ------------------------------------------------------
    void draw_self(const Entity& e);
    void draw_sprite(int sprite, double frame, double x, double y, double xscale = 1,
                     double yscale = 1, double angle = 0, Rgb colour = kWhite, double alpha = 1,
                     Blend blend = Blend::normal);
    void draw_rect(double x1, double y1, double x2, double y2, Rgb colour, double alpha = 1,
                   Blend blend = Blend::normal);
    void draw_text(TextCmd cmd);
    const DrawList& draw_list() const { return draw_; }
    // The last frame drawn in full: during a frame, the one before it (what a window shows
    // while the frame waits on a prompt); between frames, the same as draw_list().
    const DrawList& shown_draw_list() const { return in_frame_ ? shown_ : draw_; }
    const SpriteRegistry& sprites() const { return *sprites_; }
    // Sprite index by name, -1 when absent.
    int sprite_id(std::string_view name) const { return sprites_->find(name); }

    // ---- sound --------------------------------------------------------------------------------
    void sound_play(int sound, int priority, bool loop);
    bool sound_is_playing(int sound);
    void sound_stop_all();
    void sound_gain(int sound, double volume, double ms);
    // Sound commands since the last frame observer ran.
    const std::vector<SoundCmd>& frame_sounds() const { return sounds_; }

    // ---- random, log, services, prompts -----------------------------------------------------
    Random& rng() { return rng_; }
    DebugLog& log() { return *services_.log; }
    const Services& services() const { return services_; }
    // A modal prompt for a whole number. The frame holds until it is answered: `on_answer` gets
    // the answer (the default when cancelled, or when no prompter is set) before this returns,
    // so two prompts asked in one frame each get their own answer, in the order asked.
    void prompt_integer(std::string title, double default_value,
                        const std::function<void(Game&, double)>& on_answer);
    void set_prompter(Prompter prompter) { prompter_ = std::move(prompter); }
    const Prompter& prompter() const { return prompter_; }
    // The prompt being answered right now, if any (for whoever draws it).
    const PromptRequest* open_prompt() const { return open_prompt_; }

    // Per-game state of subsystems that keep some (the settings store's open visit, say),
    // created on first use.
    template <class T>
    T& state() {
        auto& slot = states_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

private:
    void adopt(std::unique_ptr<Entity> e, int kind_number, double x, double y);
    struct Drawn {
        double depth;
        Entity* e;
        bool over;  // of a kind that draws over the others of its depth (kOverlay)
    };
    std::vector<Drawn> draw_order_;  // run_draw's, reused
    std::vector<Drawn> gui_order_;
    std::vector<Drawn> draw_sorted_;  // and its sort's
    struct DepthRun {
        std::size_t from, to, depth;
    };
    std::vector<DepthRun> depth_runs_;
    // The last frame's draw order, before and after its sort: a frame whose entities and depths
    // are those of the last takes its order as it was.
    struct SortedOrder {
        std::vector<Drawn> before, after;
    };
    SortedOrder world_sorted_, gui_sorted_;
    void sort_by_depth(std::vector<Drawn>& order, SortedOrder& last);
    void sort_by_depth(std::vector<Drawn>& order);
    // The phases run by handlers, each walking only the entities whose kind has one (in creation
    // order), so entities that sit idle there cost nothing however many pile up.
    enum HandlerPhase { kAdEvents, kBeginSteps, kPresses, kSteps, kContacts, kEndSteps, kPhases };
    template <class F>
    void run_handlers(HandlerPhase phase, F&& call);
    const std::vector<Entity*>& by_kind(int kind_number) const;
    void start_scene(int index);
    void reap();
    void run_motion();
    void run_contacts();
    void run_animation();
    void run_draw();
    void run_input();
    void run_alarms();
    friend class Alarms;
    friend class Solid;
    void list_alarms(Entity& e);
    void list_solid(Entity& e);
    void check_still(const char* phase) const;
    void emit(DrawCmd cmd);

    Services services_;
    NullLog null_log_;
    std::shared_ptr<const SpriteRegistry> sprites_;
    KindRegistry kinds_;
    std::vector<SceneDef> scenes_;
    int scene_ = 0;
    enum class Change { none, next, restart, go } change_ = Change::none;
    int change_target_ = 0;
    ViewRect view_;
    bool views_enabled_ = false;
    double room_speed_ = 60;
    WindowState window_;
    bool quit_ = false;

    std::vector<std::unique_ptr<Entity>> entities_;
    mutable std::vector<std::vector<Entity*>> by_kind_;
    std::array<std::vector<Entity*>, kPhases> by_phase_;
    // Entities with an alarm handler or an alarm set, in creation order; bumped on every listing
    // made out of turn (an alarm set on an older entity), so the alarm phase can find its place.
    std::vector<Entity*> alarmed_;
    std::uint64_t alarm_listings_ = 0;
    std::vector<Entity*> solids_;  // entities that have been solid, in the order they became so
    // Every entity but those of still kinds (the motion and animation phases walk these), those
    // that may draw, and the still ones, each in creation order.
    std::vector<Entity*> walked_;
    std::vector<Entity*> drawn_;
    std::vector<Entity*> still_;
#ifdef NDEBUG
    bool check_still_ = false;
#else
    bool check_still_ = true;
#endif
    std::unordered_map<EntityId, Entity*> by_id_;
    EntityId next_id_ = 100000;
    std::uint64_t next_order_ = 0;
    bool any_destroyed_ = false;
    // What the entities destroyed since the last reap were in, so it tidies only those lists and
    // only from the oldest of them on.
    std::uint64_t first_destroyed_ = 0;
    std::vector<int> destroyed_kinds_;
    unsigned destroyed_in_ = 0;  // bits: the handler phases, then kIn* below
    enum : unsigned {
        kInWalked = 1u << kPhases,
        kInDrawn = kInWalked << 1,
        kInStill = kInWalked << 2,
    };

    Input input_;
    DrawList draw_;
    DrawList shown_;
    bool in_frame_ = false;
    Layer draw_layer_ = Layer::world;
    std::vector<SoundCmd> sounds_;
    Random rng_;
    Prompter prompter_;
    InputObserver* observer_ = nullptr;
    bool lean_ = false;
    const PromptRequest* open_prompt_ = nullptr;
    std::uint64_t frame_number_ = 0;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
    std::unique_ptr<GameState> game_state_;
};

}  // namespace gx
