#pragma once
// The entity base: plain fields the runtime moves, animates and draws, and the handlers a kind
// may override. A kind overrides only the handlers it has.
#include <array>
#include <cstdint>
#include <span>
#include <type_traits>

#include "runtime/draw_list.h"
#include "runtime/field_sink.h"
#include "runtime/services.h"

// Inside a kind's class: its number, which no other kind may have, and its name, the same word
// as the class, for the registry and the trace.
#define GX_KIND(Name, Number)                  \
    static constexpr int kind_number = Number; \
    static constexpr const char* kind_name = #Name

namespace gx {

using EntityId = std::uint64_t;
inline constexpr EntityId kNoEntity = 0;

class Game;
class KindRegistry;
class Entity;

// An entity's twelve alarms. Setting one (any access that could) lists the entity with its
// game's alarm phase, so entities that never use an alarm are never visited there.
class Alarms {
public:
    Alarms() = default;
    Alarms(const Alarms&) = delete;
    Alarms& operator=(const Alarms&) = delete;
    int& operator[](std::size_t i) {
        if (!listed_) list();
        return a_[i];
    }
    int operator[](std::size_t i) const { return a_[i]; }
    static constexpr std::size_t size() { return 12; }

private:
    friend class Entity;
    friend class Game;
    void list();
    std::array<int, 12> a_{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    Entity* owner_ = nullptr;
    bool listed_ = false;
};

// Whether the entity blocks place_free. Setting it lists the entity with its game's solids, so
// the query walks only entities that have been solid.
class Solid {
public:
    Solid() = default;
    Solid(const Solid&) = delete;
    Solid& operator=(const Solid&) = delete;
    Solid& operator=(bool on) {
        on_ = on;
        if (on && !listed_) list();
        return *this;
    }
    operator bool() const { return on_; }

private:
    friend class Entity;
    friend class Game;
    void list();
    bool on_ = false;
    bool listed_ = false;
    Entity* owner_ = nullptr;
};

class Entity {
    // What the frame's walks read comes first: the flags, the kind, the sprite, the motion and
    // the depth fill the first two cache lines, so a walk over many entities reads two lines of
    // each at most.
    bool destroyed_ = false;
    std::uint8_t plain_ = 0;
    std::uint8_t traits_ = 0;

public:
    bool visible = true;
    // Set by the runtime before the create handler runs, as are id and order.
    int kind = 0;  // kind number
    int sprite_index = -1;
    int mask_index = -1;  // sprite whose mask collides; -1: the sprite's own
    double x = 0, y = 0;
    double xprevious = 0, yprevious = 0;
    double hspeed = 0, vspeed = 0;  // px per frame
    double gravity = 0;             // px per frame², downwards
    double friction = 0;            // px per frame² against the velocity
    double depth = 0;               // larger is further behind
    double image_index = 0;
    double image_speed = 1;  // frames advanced per game frame

    Entity() {
        alarm.owner_ = this;
        solid.owner_ = this;
    }
    virtual ~Entity() = default;
    // From slabs by size, each entity on cache lines of its own (entity_pool.cpp).
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    EntityId id = kNoEntity;  // never reused within a game
    std::uint64_t order = 0;  // creation order (read by the frame too, at the second line's end)
    double xstart = 0, ystart = 0;
    double image_xscale = 1, image_yscale = 1;
    double image_angle = 0;
    double image_alpha = 1;
    Rgb image_blend = kWhite;
    Solid solid;
    Alarms alarm;

    bool destroyed() const { return destroyed_; }

    virtual void on_create(Game&) {}
    virtual void on_begin_step(Game&) {}
    virtual void on_alarm(Game&, int /*index*/) {}
    // A primary press whose world position lies on this entity's mask; only for kinds that
    // return true from wants_press().
    virtual void on_press(Game&) {}
    virtual bool wants_press() const { return false; }
    virtual void on_step(Game&) {}
    // Called for every entity of a kind listed by contact_kinds() that overlaps this one.
    virtual void on_contact(Game&, Entity& /*other*/) {}
    virtual std::span<const int> contact_kinds() const { return {}; }
    virtual void on_end_step(Game&) {}
    virtual void on_animation_end(Game&) {}
    // Default: draw the sprite as it stands.
    virtual void on_draw(Game& g);
    virtual void on_draw_gui(Game&) {}
    virtual void on_destroy(Game&) {}
    // An advertising service's load event, between frames.
    virtual void on_ad_event(Game&, const AdEvent&) {}

    // The kind's own fields, by their own names, for the trace and the determinism hash.
    virtual void trace_fields(FieldSink&) const {}

    // Handlers the entity's class leaves as the base has them (no-ops), so the frame can pass it
    // by without a call; found from the class at creation, none for an entity made otherwise.
    enum Plain : std::uint8_t {
        kPlainBeginStep = 1,
        kPlainStep = 2,
        kPlainEndStep = 4,
        kPlainDrawGui = 8,
        kPlainAdEvent = 16,
        kPlainContacts = 32,
        kPlainPress = 64,
        kPlainAlarm = 128,
    };
    template <class T>
    static constexpr std::uint8_t plain_handlers() {
        std::uint8_t f = 0;
        if constexpr (std::is_same_v<decltype(&T::on_begin_step), void (Entity::*)(Game&)>)
            f |= kPlainBeginStep;
        if constexpr (std::is_same_v<decltype(&T::on_step), void (Entity::*)(Game&)>)
            f |= kPlainStep;
        if constexpr (std::is_same_v<decltype(&T::on_end_step), void (Entity::*)(Game&)>)
            f |= kPlainEndStep;
        if constexpr (std::is_same_v<decltype(&T::on_draw_gui), void (Entity::*)(Game&)>)
            f |= kPlainDrawGui;
        if constexpr (std::is_same_v<decltype(&T::on_ad_event),
                                     void (Entity::*)(Game&, const AdEvent&)>)
            f |= kPlainAdEvent;
        if constexpr (std::is_same_v<decltype(&T::contact_kinds),
                                     std::span<const int> (Entity::*)() const>)
            f |= kPlainContacts;
        if constexpr (std::is_same_v<decltype(&T::wants_press), bool (Entity::*)() const>)
            f |= kPlainPress;
        if constexpr (std::is_same_v<decltype(&T::on_alarm), void (Entity::*)(Game&, int)>)
            f |= kPlainAlarm;
        return f;
    }
    bool plain(Plain handler) const { return (plain_ & handler) != 0; }

    // A kind may declare itself still, `static constexpr bool kStill = true;`, for entities that
    // pile up doing nothing the runtime would see: it promises that its entities never have a
    // sprite (sprite_index stays below 0) and never move (hspeed, vspeed and gravity stay 0,
    // x and y stay where they were created). The motion and animation phases then pass them by
    // unvisited, and so does drawing when the kind keeps the base draw handlers (which draw
    // nothing without a sprite), so thousands of them cost a frame nothing. The promise is
    // checked every frame where Game::checks_still() is on (by default in builds with
    // assertions, and in the game's own test): a still entity that would have moved, animated
    // or drawn stops the frame with std::logic_error naming its kind.
    // A kind may also declare itself an overlay, `static constexpr bool kOverlay = true;`: what
    // frames the play (a title, a menu, a panel, a fade). Its entities draw after every other
    // entity of the same depth, so that a crowd created later at that depth (the play's own
    // kinds, or sparks in front of everything in the world) never lands on top of it. Depth
    // still decides between different depths.
    enum Trait : std::uint8_t {
        kTraitStill = 1,
        kTraitPlainDraw = 2,  // on_draw and on_draw_gui as the base has them
        kTraitPlainAnimationEnd = 4,
        kTraitOverlay = 8,
    };
    template <class T>
    static constexpr std::uint8_t class_traits() {
        std::uint8_t f = 0;
        if constexpr (requires { T::kStill; }) {
            static_assert(std::is_same_v<std::remove_cv_t<decltype(T::kStill)>, bool>,
                          "kStill is a bool");
            if (T::kStill) f |= kTraitStill;
        }
        if constexpr (requires { T::kOverlay; }) {
            static_assert(std::is_same_v<std::remove_cv_t<decltype(T::kOverlay)>, bool>,
                          "kOverlay is a bool");
            if (T::kOverlay) f |= kTraitOverlay;
        }
        if constexpr (std::is_same_v<decltype(&T::on_draw), void (Entity::*)(Game&)> &&
                      std::is_same_v<decltype(&T::on_draw_gui), void (Entity::*)(Game&)>)
            f |= kTraitPlainDraw;
        if constexpr (std::is_same_v<decltype(&T::on_animation_end), void (Entity::*)(Game&)>)
            f |= kTraitPlainAnimationEnd;
        return f;
    }
    bool has_trait(Trait t) const { return (traits_ & t) != 0; }

private:
    friend class Game;
    friend class KindRegistry;
    friend class Alarms;
    friend class Solid;
    Game* game_ = nullptr;  // set when a game adopts it
};

}  // namespace gx
