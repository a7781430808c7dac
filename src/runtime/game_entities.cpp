#include "runtime/game.h"

#include <algorithm>
#include <string>

namespace gx {

namespace {
const std::vector<Entity*> kNoEntities;
}  // namespace

void Entity::on_draw(Game& g) {
    g.draw_self(*this);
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
    static constexpr Entity::Plain kPlainIn[kPhases] = {
        Entity::kPlainAdEvent, Entity::kPlainBeginStep, Entity::kPlainPress,
        Entity::kPlainStep,    Entity::kPlainContacts,  Entity::kPlainEndStep};
    for (int p = 0; p < kPhases; ++p)
        if (!raw->plain(kPlainIn[p])) by_phase_[static_cast<std::size_t>(p)].push_back(raw);
    raw->game_ = this;
    bool armed = false;
    for (int a : raw->alarm.a_) armed = armed || a > 0;
    if (!raw->plain(Entity::kPlainAlarm) || armed) {
        raw->alarm.listed_ = true;
        alarmed_.push_back(raw);  // the newest, so creation order holds
    }
    if (raw->solid && !raw->solid.listed_) {
        raw->solid.listed_ = true;
        solids_.push_back(raw);
    }
    by_id_.emplace(raw->id, raw);
    entities_.push_back(std::move(e));
    raw->on_create(*this);
}

Entity* Game::create_kind(int number, double x, double y) {
    if (!kinds_.find(number)) {
        std::string where = scene_ < scene_count() ? " (scene " + scene().name + ")" : "";
        log().line("create_kind: no kind numbered " + std::to_string(number) + where);
        return nullptr;
    }
    return create_optional_kind(number, x, y);
}

Entity* Game::create_optional_kind(int number, double x, double y) {
    const KindInfo* info = kinds_.find(number);
    if (!info) return nullptr;
    auto e = info->make();
    Entity* raw = e.get();
    adopt(std::move(e), number, x, y);
    return raw;
}

void Alarms::list() {
    if (owner_ && owner_->game_) owner_->game_->list_alarms(*owner_);
}

void Solid::list() {
    if (owner_ && owner_->game_) owner_->game_->list_solid(*owner_);
}

void Game::list_alarms(Entity& e) {
    e.alarm.listed_ = true;
    auto at =
        std::lower_bound(alarmed_.begin(), alarmed_.end(), e.order,
                         [](const Entity* a, std::uint64_t order) { return a->order < order; });
    if (at != alarmed_.end()) ++alarm_listings_;
    alarmed_.insert(at, &e);
}

void Game::list_solid(Entity& e) {
    e.solid.listed_ = true;
    solids_.push_back(&e);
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
    for (auto& list : by_phase_) std::erase_if(list, [](Entity* e) { return e->destroyed(); });
    std::erase_if(alarmed_, [](Entity* e) { return e->destroyed(); });
    std::erase_if(solids_, [](Entity* e) { return e->destroyed(); });
    std::erase_if(entities_, [](const std::unique_ptr<Entity>& e) { return e->destroyed(); });
    any_destroyed_ = false;
}

}  // namespace gx
