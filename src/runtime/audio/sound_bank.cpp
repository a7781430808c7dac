// The bank of rendered sounds, and its render on several threads: in the foreground before the
// game starts, or in the background while it runs.
#include "runtime/audio/sound_bank.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "runtime/audio/synth.h"
#include "runtime/audio/voice.h"

namespace gx {

using dsp::natural_length;

// Renders sound definitions into 16-bit sounds held in slots by number, while readers may already
// be using the bank. prepare makes the slots and the pending count, then render_one fills a slot
// and raises its ready flag, which get tests before it hands out a pointer. render shares the
// ordered definitions among threads through one counter, and SoundBankStepper calls the same
// render_one from step. Destruction sets cancel_, which is tested between sounds, so the join
// lasts until the sounds in hand are finished.
SoundBank::~SoundBank() {
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

// The clamp comes before the cast so that the result fits 16 bits: -1 gives -32767, never -32768,
// and 0.5 gives 16383.5, rounded away from zero to 16384.
Pcm to_pcm(float level) {
    return static_cast<Pcm>(std::lround(std::clamp(level, -1.0f, 1.0f) * 32767.0f));
}

KeptSound SoundBank::keep(const Sound& s) const {
    KeptSound k{s.number, s.name, s.loop, {}, {}};
    if (s.samples.size() < pack_from_) {
        k.samples.resize(s.samples.size());
        std::transform(s.samples.begin(), s.samples.end(), k.samples.begin(), to_pcm);
        return k;
    }
    // A block at a time, so the whole sound is never held in 16 bits besides its floats.
    std::vector<Pcm> block(kPackBlock);
    for (std::size_t at = 0; at < s.samples.size(); at += kPackBlock) {
        // Only the last block may be short, as append requires: 10000 samples go in as 4096, 4096
        // and 1808.
        const std::size_t n = std::min(kPackBlock, s.samples.size() - at);
        const auto from = s.samples.begin() + static_cast<std::ptrdiff_t>(at);
        std::transform(from, from + static_cast<std::ptrdiff_t>(n), block.begin(), to_pcm);
        k.packed.append(std::span<const Pcm>(block.data(), n));
    }
    k.packed.shrink();
    return k;
}

// A negative number is ignored. Adding a number again replaces its slot, which ends the life of a
// pointer get gave for it.
void SoundBank::add(const Sound& sound) {
    if (sound.number < 0) return;
    const std::size_t i = static_cast<std::size_t>(sound.number);
    if (slots_.size() <= i) slots_.resize(i + 1);
    slots_[i] = std::make_unique<Slot>();
    slots_[i]->sound = keep(sound);
    slots_[i]->ready = true;
}

// The pointer leads into the slot, so it lives no longer than the bank. A sound rendered to no
// samples is ready yet still gives null.
const KeptSound* SoundBank::get(int number) const {
    if (!ready(number)) return nullptr;
    const KeptSound& s = slots_[static_cast<std::size_t>(number)]->sound;
    return s.size() == 0 ? nullptr : &s;
}

std::vector<Pcm> SoundBank::samples(int number) const {
    const KeptSound* s = get(number);
    return s ? s->decoded() : std::vector<Pcm>();
}

bool SoundBank::has(int number) const {
    return number >= 0 && static_cast<std::size_t>(number) < slots_.size() &&
           slots_[static_cast<std::size_t>(number)] != nullptr;
}

// The acquire pairs with the release in render_one: a reader that sees true also sees the whole
// sound.
bool SoundBank::ready(int number) const {
    return has(number) &&
           slots_[static_cast<std::size_t>(number)]->ready.load(std::memory_order_acquire);
}

bool SoundBank::complete() const {
    return pending_.load(std::memory_order_acquire) == 0;
}

void SoundBank::wait() const {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return complete(); });
}

std::vector<int> SoundBank::numbers() const {
    std::vector<int> out;
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (get(static_cast<int>(i))) out.push_back(static_cast<int>(i));
    return out;
}

namespace {
// Serves only to sort. A 2 s loop counts as 1000002, far behind the one-shots; an event at 0.5 s
// lasting 0.3 s with a 0.2 s tail counts as 1.
double estimated_length(const SoundDef& d) {
    if (d.loop > 0) return d.loop + 1e6;  // loops last: they are long, and start a run, not a boot
    double end = 0;
    for (const EventDef& e : d.events)
        end = std::max(end, e.at + natural_length(d.patches[static_cast<std::size_t>(e.patch)], e));
    return end + d.tail;
}
}  // namespace

// Numbers must be distinct and not negative, which last_of_each ensures: a repeated number would
// be counted twice for one slot.
void SoundBank::prepare(std::span<const SoundDef> defs) {
    for (const SoundDef& d : defs) {
        const std::size_t i = static_cast<std::size_t>(d.number);
        if (slots_.size() <= i) slots_.resize(i + 1);
        slots_[i] = std::make_unique<Slot>();
    }
    pending_ = static_cast<int>(defs.size());
}

namespace {
// The result points into defs, which must stay in place until rendering ends.
std::vector<const SoundDef*> render_order(std::span<const SoundDef> defs, bool shortest_first) {
    std::vector<const SoundDef*> order;
    for (const SoundDef& d : defs) order.push_back(&d);
    std::stable_sort(order.begin(), order.end(), [&](const SoundDef* a, const SoundDef* b) {
        return shortest_first ? estimated_length(*a) < estimated_length(*b)
                              : estimated_length(*a) > estimated_length(*b);
    });
    return order;
}
}  // namespace

void SoundBank::render_one(const SoundDef& d) {
    Slot& slot = *slots_[static_cast<std::size_t>(d.number)];
    slot.sound = keep(render_sound(d));
    slot.ready.store(true, std::memory_order_release);
    // fetch_sub returns the count before it: with 3 pending the calls see 3, 2 and 1, and only the
    // last wakes the waiters. Notifying under the mutex keeps the wake from falling between a
    // waiter's test and its sleep.
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::lock_guard lock(mutex_);
        done_.notify_all();
    }
}

// Slots must all exist before this runs: readers index them without a lock.
void SoundBank::render(std::span<const SoundDef> defs, int threads, bool shortest_first) {
    std::vector<const SoundDef*> order = render_order(defs, shortest_first);
    if (threads <= 0)
        threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    threads = std::min<int>(threads, static_cast<int>(std::max<std::size_t>(order.size(), 1)));
    std::atomic<std::size_t> next{0};
    // next++ gives each index to one thread, so no two write the same slot.
    auto work = [&] {
        for (std::size_t i; !cancel_ && (i = next++) < order.size();) render_one(*order[i]);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    // work refers to order and next on this stack, so the helpers must end before render returns.
    for (std::thread& h : helpers) h.join();
}

namespace {
// A number defined twice keeps its last definition, as a later file overrides an earlier one.
std::vector<SoundDef> last_of_each(std::span<const SoundDef> defs) {
    std::map<int, const SoundDef*> by_number;
    for (const SoundDef& d : defs)
        if (d.number >= 0) by_number[d.number] = &d;
    std::vector<SoundDef> out;
    for (auto& [n, d] : by_number) out.push_back(*d);
    return out;
}

}  // namespace

std::shared_ptr<const SoundBank> build_sound_bank(std::span<const SoundDef> defs, int threads) {
    auto bank = std::make_shared<SoundBank>();
    std::vector<SoundDef> unique = last_of_each(defs);
    bank->prepare(unique);
    // The longest first: on several threads that finishes soonest.
    bank->render(unique, threads, false);
    return bank;
}

std::shared_ptr<const SoundBank> build_sound_bank_async(std::vector<SoundDef> defs, int threads) {
    auto bank = std::make_shared<SoundBank>();
    std::vector<SoundDef> unique = last_of_each(defs);
    bank->prepare(unique);
    // The worker only holds a plain pointer: the bank's destructor joins it, so it never
    // outlives the bank.
    SoundBank* raw = bank.get();
    // unique moves into the thread's own function, so the definitions that render points into live
    // as long as it runs.
    raw->worker_ = std::thread(
        [raw, unique = std::move(unique), threads] { raw->render(unique, threads, true); });
    return bank;
}

SoundBankStepper::SoundBankStepper(std::vector<SoundDef> defs)
    : bank_(std::make_shared<SoundBank>()), defs_(last_of_each(defs)) {
    bank_->prepare(defs_);
    order_ = render_order(defs_, true);
}

bool SoundBankStepper::step(double budget_ms) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::duration<double, std::milli>(budget_ms);
    // The budget is tested after each sound, so a long one can overrun it, and a budget of 0 still
    // renders one.
    do {
        if (next_ >= order_.size()) return false;
        bank_->render_one(*order_[next_++]);
    } while (Clock::now() < until);
    return next_ < order_.size();
}

std::shared_ptr<const SoundBank> load_sound_bank(std::string& error, bool background) {
    std::vector<SoundDef> defs;
    // The result is not tested: the sounds that did parse are rendered, and the caller learns of
    // the rest from error.
    parse_embedded_sounds(defs, error);
    return background ? build_sound_bank_async(std::move(defs)) : build_sound_bank(defs);
}

}  // namespace gx
