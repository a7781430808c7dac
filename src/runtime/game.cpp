#include "runtime/game.h"

#include <algorithm>
#include <cmath>

namespace gx {

namespace {

constexpr double kPi = 3.14159265358979323846;

void sincos_deg(double deg, double& s, double& c) {
    // Exact values at the right angles keep axis-aligned motion free of drift.
    double m = std::fmod(deg, 360.0);
    if (m < 0) m += 360.0;
    if (m == 0) {
        s = 0;
        c = 1;
        return;
    }
    if (m == 90) {
        s = 1;
        c = 0;
        return;
    }
    if (m == 180) {
        s = 0;
        c = -1;
        return;
    }
    if (m == 270) {
        s = -1;
        c = 0;
        return;
    }
    double r = m * kPi / 180.0;
    s = std::sin(r);
    c = std::cos(r);
}

int wrap_frame(double image_index, int count) {
    if (count <= 0) return 0;
    long long f = static_cast<long long>(std::floor(image_index)) % count;
    if (f < 0) f += count;
    return static_cast<int>(f);
}

const std::vector<Entity*> kNoEntities;

}  // namespace

// ---- kinds -----------------------------------------------------------------------------------

void KindRegistry::add_info(KindInfo info) {
    auto n = static_cast<std::size_t>(info.number);
    if (by_number_.size() <= n) by_number_.resize(n + 1);
    by_number_[n] = std::move(info);
}

const KindInfo* KindRegistry::find(int number) const {
    if (number < 0 || static_cast<std::size_t>(number) >= by_number_.size()) return nullptr;
    const auto& slot = by_number_[static_cast<std::size_t>(number)];
    return slot ? &*slot : nullptr;
}

const KindInfo* KindRegistry::find(std::string_view name) const {
    for (const auto& slot : by_number_)
        if (slot && slot->name == name) return &*slot;
    return nullptr;
}

const std::string& KindRegistry::name(int number) const {
    static const std::string unknown = "?";
    const KindInfo* info = find(number);
    return info ? info->name : unknown;
}

void Entity::on_draw(Game& g) {
    g.draw_self(*this);
}

// ---- life cycle --------------------------------------------------------------------------------

Game::Game(Services services, std::shared_ptr<const SpriteRegistry> sprites)
    : services_(services), sprites_(std::move(sprites)) {
    if (!services_.log) services_.log = &null_log_;
    if (!sprites_) sprites_ = std::make_shared<SpriteRegistry>();
}

Game::~Game() = default;

void Game::start() {
    if (!scenes_.empty()) start_scene(0);
}

void Game::start_scene(int index) {
    // Leaving a scene destroys its entities without their destroy handlers: nothing outlives it.
    entities_.clear();
    by_kind_.clear();
    by_id_.clear();
    any_destroyed_ = false;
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
    for (const LayoutItem& item : s.layout) create_kind(item.kind, item.x, item.y);
}

void Game::adopt(std::unique_ptr<Entity> e, int kind_number, double x, double y) {
    Entity* raw = e.get();
    raw->kind = kind_number;
    raw->id = ++next_id_;
    raw->order = next_order_++;
    raw->x = raw->xstart = raw->xprevious = x;
    raw->y = raw->ystart = raw->yprevious = y;
    auto k = static_cast<std::size_t>(kind_number);
    if (by_kind_.size() <= k) by_kind_.resize(k + 1);
    by_kind_[k].push_back(raw);
    by_id_.emplace(raw->id, raw);
    entities_.push_back(std::move(e));
    raw->on_create(*this);
}

Entity* Game::create_kind(int number, double x, double y) {
    const KindInfo* info = kinds_.find(number);
    if (!info) return nullptr;
    auto e = info->make();
    Entity* raw = e.get();
    adopt(std::move(e), number, x, y);
    return raw;
}

void Game::destroy(Entity& e) {
    if (e.destroyed_) return;
    e.destroyed_ = true;
    any_destroyed_ = true;
    by_id_.erase(e.id);
    e.on_destroy(*this);
}

void Game::destroy_all_of(int kind_number) {
    for (Entity* e : by_kind(kind_number))
        if (!e->destroyed()) destroy(*e);
}

Entity* Game::find(EntityId id) const {
    auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : it->second;
}

const std::vector<Entity*>& Game::by_kind(int kind_number) const {
    if (kind_number < 0 || static_cast<std::size_t>(kind_number) >= by_kind_.size())
        return kNoEntities;
    return by_kind_[static_cast<std::size_t>(kind_number)];
}

Entity* Game::first_of(int kind_number) const {
    for (Entity* e : by_kind(kind_number))
        if (!e->destroyed()) return e;
    return nullptr;
}

int Game::count_of(int kind_number) const {
    int n = 0;
    for (Entity* e : by_kind(kind_number))
        if (!e->destroyed()) ++n;
    return n;
}

int Game::entity_count() const {
    int n = 0;
    for (const auto& e : entities_)
        if (!e->destroyed()) ++n;
    return n;
}

void Game::reap() {
    if (!any_destroyed_) return;
    for (auto& list : by_kind_) std::erase_if(list, [](Entity* e) { return e->destroyed(); });
    std::erase_if(entities_, [](const std::unique_ptr<Entity>& e) { return e->destroyed(); });
    any_destroyed_ = false;
}

// ---- scenes ----------------------------------------------------------------------------------

int Game::find_scene(std::string_view name) const {
    for (std::size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].name == name) return static_cast<int>(i);
    return -1;
}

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
#define GX_PHASE(call)                            \
    do {                                          \
        std::size_t n_ = entities_.size();        \
        for (std::size_t i_ = 0; i_ < n_; ++i_) { \
            Entity& e = *entities_[i_];           \
            if (!e.destroyed()) call;             \
        }                                         \
    } while (0)

void Game::frame() {
    ++frame_number_;
    draw_.clear();

    if (services_.ads) {
        for (const AdEvent& ev : services_.ads->take_events()) GX_PHASE(e.on_ad_event(*this, ev));
    }

    GX_PHASE(e.on_begin_step(*this));
    GX_PHASE({
        for (int a = 0; a < static_cast<int>(e.alarm.size()); ++a) {
            if (e.alarm[static_cast<std::size_t>(a)] > 0 &&
                --e.alarm[static_cast<std::size_t>(a)] == 0) {
                e.alarm[static_cast<std::size_t>(a)] = -1;
                e.on_alarm(*this, a);
                if (e.destroyed()) break;
            }
        }
    });
    run_input();
    GX_PHASE(e.on_step(*this));
    run_motion();
    run_contacts();
    GX_PHASE(e.on_end_step(*this));
    run_animation();
    run_draw();

    if (on_frame_drawn) on_frame_drawn(*this);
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

void Game::run_input() {
    if (!input_.pointer_pressed()) return;
    double px = input_.pointer_x(), py = input_.pointer_y();
    GX_PHASE({
        if (e.wants_press() && point_in(e, px, py)) e.on_press(*this);
    });
}

void Game::run_motion() {
    GX_PHASE({
        e.xprevious = e.x;
        e.yprevious = e.y;
        if (e.friction != 0) {
            double speed = std::hypot(e.hspeed, e.vspeed);
            if (speed > 0) {
                double left = std::max(0.0, speed - e.friction);
                e.hspeed *= left / speed;
                e.vspeed *= left / speed;
            }
        }
        e.vspeed += e.gravity;
        e.x += e.hspeed;
        e.y += e.vspeed;
    });
}

void Game::run_contacts() {
    GX_PHASE({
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
    GX_PHASE({
        if (e.sprite_index >= 0 && e.sprite_index < sprites_->size()) {
            int n = sprites_->get(e.sprite_index).frame_count();
            if (n > 0 && e.image_speed != 0) {
                e.image_index += e.image_speed;
                bool ended = false;
                if (e.image_index >= n) {
                    e.image_index = std::fmod(e.image_index, static_cast<double>(n));
                    ended = true;
                } else if (e.image_index < 0) {
                    e.image_index = std::fmod(e.image_index, static_cast<double>(n)) + n;
                    ended = true;
                }
                if (ended) e.on_animation_end(*this);
            }
        }
    });
}

void Game::run_draw() {
    draw_.view = view_;
    std::vector<Entity*> order;
    order.reserve(entities_.size());
    for (const auto& e : entities_)
        if (!e->destroyed() && e->visible) order.push_back(e.get());
    std::stable_sort(order.begin(), order.end(),
                     [](const Entity* a, const Entity* b) { return a->depth > b->depth; });
    draw_layer_ = Layer::world;
    for (Entity* e : order)
        if (!e->destroyed()) e->on_draw(*this);
    draw_layer_ = Layer::gui;
    for (Entity* e : order)
        if (!e->destroyed()) e->on_draw_gui(*this);
    draw_layer_ = Layer::world;
}

// ---- drawing ---------------------------------------------------------------------------------

void Game::emit(DrawCmd cmd) {
    draw_.cmds.push_back(std::move(cmd));
}

void Game::draw_self(const Entity& e) {
    if (e.sprite_index < 0) return;
    draw_sprite(e.sprite_index, e.image_index, e.x, e.y, e.image_xscale, e.image_yscale,
                e.image_angle, e.image_blend, e.image_alpha);
}

void Game::draw_sprite(int sprite, double frame, double x, double y, double xscale, double yscale,
                       double angle, Rgb colour, double alpha, Blend blend) {
    if (sprite < 0 || sprite >= sprites_->size()) return;
    SpriteCmd c;
    c.sprite = sprite;
    c.frame = wrap_frame(frame, sprites_->get(sprite).frame_count());
    c.x = x;
    c.y = y;
    c.xscale = xscale;
    c.yscale = yscale;
    c.angle = angle;
    c.colour = colour;
    c.alpha = alpha;
    c.blend = blend;
    c.layer = draw_layer_;
    emit(c);
}

void Game::draw_rect(double x1, double y1, double x2, double y2, Rgb colour, double alpha,
                     Blend blend) {
    emit(RectCmd{x1, y1, x2, y2, colour, alpha, blend, draw_layer_});
}

void Game::draw_text(TextCmd cmd) {
    cmd.layer = draw_layer_;
    emit(std::move(cmd));
}

// ---- collisions ------------------------------------------------------------------------------

namespace {

struct Placed {
    const Sprite* sprite = nullptr;
    const Mask* mask = nullptr;
    double x = 0, y = 0, xs = 1, ys = 1, s = 0, c = 1;
    bool ok = false;
};

Placed place(const SpriteRegistry& sprites, const Entity& e, double px, double py) {
    Placed p;
    int si = e.mask_index >= 0 ? e.mask_index : e.sprite_index;
    if (si < 0 || si >= sprites.size()) return p;
    const Sprite& sp = sprites.get(si);
    if (sp.masks.empty() || e.image_xscale == 0 || e.image_yscale == 0) return p;
    int frame = wrap_frame(e.image_index, std::max(1, sp.frame_count()));
    p.sprite = &sp;
    p.mask = &sp.mask(frame);
    if (p.mask->empty()) return p;
    p.x = px;
    p.y = py;
    p.xs = e.image_xscale;
    p.ys = e.image_yscale;
    sincos_deg(e.image_angle, p.s, p.c);
    p.ok = true;
    return p;
}

void placed_bbox(const Placed& p, double& x1, double& y1, double& x2, double& y2) {
    const Mask& m = *p.mask;
    double lx[2] = {(m.x1 - p.sprite->xorig) * p.xs, (m.x2 + 1 - p.sprite->xorig) * p.xs};
    double ly[2] = {(m.y1 - p.sprite->yorig) * p.ys, (m.y2 + 1 - p.sprite->yorig) * p.ys};
    x1 = y1 = 1e300;
    x2 = y2 = -1e300;
    for (double dx : lx) {
        for (double dy : ly) {
            double wx = p.x + dx * p.c + dy * p.s;
            double wy = p.y - dx * p.s + dy * p.c;
            x1 = std::min(x1, wx);
            x2 = std::max(x2, wx);
            y1 = std::min(y1, wy);
            y2 = std::max(y2, wy);
        }
    }
}

bool placed_covers(const Placed& p, double wx, double wy) {
    double rx = wx - p.x, ry = wy - p.y;
    double dx = rx * p.c - ry * p.s;
    double dy = rx * p.s + ry * p.c;
    double lx = dx / p.xs + p.sprite->xorig;
    double ly = dy / p.ys + p.sprite->yorig;
    return p.mask->solid_at(static_cast<int>(std::floor(lx)), static_cast<int>(std::floor(ly)));
}

}  // namespace

bool Game::bbox(const Entity& e, double px, double py, double& x1, double& y1, double& x2,
                double& y2) const {
    Placed p = place(*sprites_, e, px, py);
    if (!p.ok) return false;
    placed_bbox(p, x1, y1, x2, y2);
    return true;
}

bool Game::overlaps(const Entity& e, double px, double py, const Entity& other) const {
    Placed a = place(*sprites_, e, px, py);
    Placed b = place(*sprites_, other, other.x, other.y);
    if (!a.ok || !b.ok) return false;
    double ax1, ay1, ax2, ay2, bx1, by1, bx2, by2;
    placed_bbox(a, ax1, ay1, ax2, ay2);
    placed_bbox(b, bx1, by1, bx2, by2);
    double ix1 = std::max(ax1, bx1), iy1 = std::max(ay1, by1);
    double ix2 = std::min(ax2, bx2), iy2 = std::min(ay2, by2);
    if (ix1 >= ix2 || iy1 >= iy2) return false;
    // Sample world pixel centres inside the shared box: two masks touch when some pixel of the
    // world is covered by both.
    long long i1 = static_cast<long long>(std::floor(ix1 - 0.5)) + 1;
    long long j1 = static_cast<long long>(std::floor(iy1 - 0.5)) + 1;
    for (long long j = j1; j + 0.5 < iy2; ++j) {
        double wy = j + 0.5;
        if (wy < iy1) continue;
        for (long long i = i1; i + 0.5 < ix2; ++i) {
            double wx = i + 0.5;
            if (wx < ix1) continue;
            if (placed_covers(a, wx, wy) && placed_covers(b, wx, wy)) return true;
        }
    }
    return false;
}

bool Game::place_free(const Entity& e, double px, double py) const {
    for (const auto& o : entities_) {
        if (o.get() == &e || o->destroyed() || !o->solid) continue;
        if (overlaps(e, px, py, *o)) return false;
    }
    return true;
}

bool Game::place_meeting(const Entity& e, double px, double py, int kind_number) const {
    return instance_place(e, px, py, kind_number) != nullptr;
}

Entity* Game::instance_place(const Entity& e, double px, double py, int kind_number) const {
    for (Entity* o : by_kind(kind_number)) {
        if (o == &e || o->destroyed()) continue;
        if (overlaps(e, px, py, *o)) return o;
    }
    return nullptr;
}

bool Game::point_in(const Entity& e, double px, double py) const {
    Placed p = place(*sprites_, e, e.x, e.y);
    return p.ok && placed_covers(p, px, py);
}

Entity* Game::instance_position(double px, double py, int kind_number) const {
    for (Entity* o : by_kind(kind_number))
        if (!o->destroyed() && point_in(*o, px, py)) return o;
    return nullptr;
}

void Game::move_contact_solid(Entity& e, double direction, double max_distance) {
    if (max_distance <= 0 || !place_free(e, e.x, e.y)) return;
    double s, c;
    sincos_deg(direction, s, c);
    double left = max_distance;
    while (left > 0) {
        double step = std::min(1.0, left);
        double nx = e.x + c * step, ny = e.y - s * step;
        if (!place_free(e, nx, ny)) break;
        e.x = nx;
        e.y = ny;
        left -= step;
    }
}

// ---- sound -----------------------------------------------------------------------------------

void Game::sound_play(int sound, int priority, bool loop) {
    sounds_.push_back({SoundCmd::Op::play, sound, loop, priority, 0, 0});
    if (services_.audio) services_.audio->play(sound, priority, loop);
}

bool Game::sound_is_playing(int sound) {
    return services_.audio && services_.audio->is_playing(sound);
}

void Game::sound_stop_all() {
    sounds_.push_back({SoundCmd::Op::stop_all, 0, false, 0, 0, 0});
    if (services_.audio) services_.audio->stop_all();
}

void Game::sound_gain(int sound, double volume, double ms) {
    sounds_.push_back({SoundCmd::Op::gain, sound, false, 0, volume, ms});
    if (services_.audio) services_.audio->gain(sound, volume, ms);
}

// ---- prompts ---------------------------------------------------------------------------------

void Game::prompt_integer(std::string title, double default_value,
                          std::function<void(Game&, double)> on_answer) {
    prompt_ = PromptRequest{std::move(title), default_value, std::move(on_answer)};
}

void Game::answer_prompt(std::optional<double> value) {
    if (!prompt_) return;
    PromptRequest p = std::move(*prompt_);
    prompt_.reset();
    double v = value ? std::trunc(*value) : p.default_value;
    if (p.on_answer) p.on_answer(*this, v);
}

}  // namespace gx
