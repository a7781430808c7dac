/*
 * Keeps a game's entities and the lists its frame phases walk. Creation files an entity by kind,
 * phase, id and role before its create handler runs. Destruction only marks it, drops its id and
 * notes which lists held it, so raw pointers stay usable until reap() frees the object. Queries
 * skip marked entities in the meantime. Most lists are sorted by `order`, which both the tidying
 * and the late alarm listing rely on for binary search.
 */
#include "runtime/game.h"

#include <algorithm>
#include <string>

namespace gx {

namespace {
// Returned by reference for kinds never created, so callers can loop over by_kind() without a
// check.
const std::vector<Entity*> kNoEntities;

// A handler phase's handler, by the phase's place in Game::HandlerPhase.
constexpr Entity::Plain kPlainIn[] = {Entity::kPlainAdEvent,  Entity::kPlainBeginStep,
                                      Entity::kPlainPress,    Entity::kPlainStep,
                                      Entity::kPlainContacts, Entity::kPlainEndStep};

// Drops the destroyed entities of a list in creation order, looking only from `first` on.
template <class P>
void drop_destroyed(std::vector<P>& list, std::uint64_t first) {
    // The binary search needs the list sorted by rising `order`. With orders 2, 5, 8 and `first`
    // 5, the entity of order 2 is left unread.
    auto from = std::lower_bound(list.begin(), list.end(), first,
                                 [](const P& e, std::uint64_t order) { return e->order < order; });
    list.erase(std::remove_if(from, list.end(), [](const P& e) { return e->destroyed(); }),
               list.end());
}
}  // namespace

void Entity::on_draw(Game& g) {
    g.draw_self(*this);
}

// Takes ownership and files the entity everywhere before on_create, so that handler can already
// find, count or destroy it.
void Game::adopt(std::unique_ptr<Entity> e, int kind_number, double x, double y) {
    Entity* raw = e.get();
    raw->kind = kind_number;
    // Incremented before use: from the initial 100000 the first entity gets 100001. `order` is a
    // separate counter, so set_next_entity_id() can't disturb the sorting.
    raw->id = ++next_id_;
    raw->order = next_order_++;
    raw->x = raw->xstart = raw->xprevious = x;
    raw->y = raw->ystart = raw->yprevious = y;
    auto k = static_cast<std::size_t>(kind_number);
    if (by_kind_.size() <= k) by_kind_.resize(k + 1);
    by_kind_[k].push_back(raw);
    for (int p = 0; p < kPhases; ++p)
        if (!raw->plain(kPlainIn[p])) by_phase_[static_cast<std::size_t>(p)].push_back(raw);
    // destroy() repeats these trait tests to record the lists, so a change here must be made there
    // too.
    if (raw->has_trait(Entity::kTraitStill)) {
        still_.push_back(raw);
        if (!raw->has_trait(Entity::kTraitPlainDraw)) drawn_.push_back(raw);
    } else {
        walked_.push_back(raw);
        drawn_.push_back(raw);
    }
    raw->game_ = this;
    // Alarms set before game_ was assigned could not list themselves, as Alarms::list() does
    // nothing without a game; they are picked up here.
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
        // The scene index starts at 0 even when no scene has been added, so the name is read only
        // when the index is in range.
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

// Inserts by `order`: with 3, 7 and 9 listed, 5 goes before 7 and bumps the counter, while 12 goes
// at the end and doesn't.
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
    // Marked before on_destroy runs, so a handler that destroys the same entity again returns at
    // once.
    e.destroyed_ = true;
    // Keeps the lowest order since the last reap: destroying 8 and then 5 leaves 5.
    if (!any_destroyed_ || e.order < first_destroyed_) first_destroyed_ = e.order;
    any_destroyed_ = true;
    if (std::find(destroyed_kinds_.begin(), destroyed_kinds_.end(), e.kind) ==
        destroyed_kinds_.end())
        destroyed_kinds_.push_back(e.kind);
    // One bit per list. A non-still entity whose only phase handler is for steps gives 8 + 64 +
    // 128 = 200.
    unsigned in = 0;
    for (int p = 0; p < kPhases; ++p)
        if (!e.plain(kPlainIn[p])) in |= 1u << p;
    bool still = e.has_trait(Entity::kTraitStill);
    in |= still ? kInStill : kInWalked;
    if (!still || !e.has_trait(Entity::kTraitPlainDraw)) in |= kInDrawn;
    destroyed_in_ |= in;
    // From here find() returns null for this id, even inside the entity's own on_destroy.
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

// Entities destroyed but not yet reaped still count in the comparison. adopt() increments first,
// so id - 1 is stored: 500 is kept as 499.
bool Game::set_next_entity_id(EntityId id) {
    if (id == kNoEntity) return false;
    for (const auto& e : entities_)
        if (e->id >= id) return false;
    next_id_ = id - 1;
    return true;
}

void Game::reap() {
    if (!any_destroyed_) return;
    // Every list but the solids is in creation order, so the destroyed entities sit from the
    // oldest of them on; a long-lived crowd before it is never read.
    const std::uint64_t first = first_destroyed_;
    for (int kind_number : destroyed_kinds_)
        drop_destroyed(by_kind_[static_cast<std::size_t>(kind_number)], first);
    for (int p = 0; p < kPhases; ++p)
        if (destroyed_in_ & (1u << p))
            drop_destroyed(by_phase_[static_cast<std::size_t>(p)], first);
    // A destroyed entity may still have an alarm set or turn solid until the frame ends, so these
    // two are always tidied (they are short).
    drop_destroyed(alarmed_, first);
    // Ordered by when each became solid, so binary search can't be used and the whole list is
    // scanned.
    std::erase_if(solids_, [](Entity* e) { return e->destroyed(); });
    if (destroyed_in_ & kInWalked) drop_destroyed(walked_, first);
    if (destroyed_in_ & kInDrawn) drop_destroyed(drawn_, first);
    if (destroyed_in_ & kInStill) drop_destroyed(still_, first);
    // Must come last: this frees the objects, and the lists above read `order` and the destroyed
    // mark through their raw pointers.
    drop_destroyed(entities_, first);
    any_destroyed_ = false;
    destroyed_kinds_.clear();
    destroyed_in_ = 0;
}

}  // namespace gx
