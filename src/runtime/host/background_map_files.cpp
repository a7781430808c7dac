/*
 * Takes saves in memory and lets one thread pass them to the wrapped service. A save puts its map
 * in files_ and its name in queue_; the writer takes names from the front and drops the entry once
 * the map is written. Reads look in files_ first and go to the wrapped service only when nothing
 * is held there. One mutex guards this state and is released during a background write, so the
 * queued and writing flags tell the other methods what is under way.
 */
#include "runtime/host/background_map_files.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "runtime/host/secure_map_file.h"

namespace gx {

BackgroundMapFiles::BackgroundMapFiles(SecureMapFiles& inner) : inner_(inner) {
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
    try {
        writer_ = std::thread([this] { write_saves(); });
    } catch (const std::system_error&) {
        // No thread to be had: saves are written on the caller's thread.
    }
#endif
}

BackgroundMapFiles::~BackgroundMapFiles() {
    if (!writer_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so the writer cannot test its condition, miss the change and then
        // sleep through the notification.
        stopping_ = true;
    }
    work_.notify_one();
    // The writer empties its queue before it ends: nothing saved is lost.
    writer_.join();
}

void BackgroundMapFiles::write_saves() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // After the wait an empty queue means stopping_ is set. With names left, the loop goes on
        // writing even while stopping.
        if (queue_.empty()) return;
        // The lookup cannot miss: save() adds the entry before the name, and remove() takes both
        // away under one lock.
        const auto it = files_.find(queue_.front());
        queue_.pop_front();
        File& file = it->second;
        file.queued = false;
        file.writing = true;
        busy_ = true;
        // A second owner keeps this map alive while the lock is off, when a newer save may replace
        // file.map. The iterator stays good too: inserting into a std::map moves no entries, and
        // remove() waits for the writing flag.
        const std::shared_ptr<const StringMap> map = file.map;
        lock.unlock();
        const bool ok = inner_.save(it->first, *map);
        std::string why = ok ? std::string() : inner_.save_error();
        lock.lock();
        // The entry stays while it is written: remove() waits for it.
        file.writing = false;
        busy_ = false;
        file.failure = std::move(why);
        // On disk and nothing newer: reads go to the file again.
        if (ok && !file.queued) files_.erase(it);
        written_.notify_all();
    }
}

// The pointer holds only while the lock does, so callers copy the map before letting go.
const StringMap* BackgroundMapFiles::unwritten(std::string_view name) const {
    const auto it = files_.find(name);
    return it != files_.end() && it->second.map ? it->second.map.get() : nullptr;
}

bool BackgroundMapFiles::save(std::string_view name, const StringMap& map) {
    if (!writer_.joinable()) {
        std::lock_guard lock(mutex_);
        const bool ok = inner_.save(name, map);
        save_error_ = ok ? std::string() : inner_.save_error();
        return ok;
    }
    // A name the file service would refuse is refused now, never kept in memory.
    if (!is_plain_file_name(name)) {
        std::lock_guard lock(mutex_);
        save_error_ = "not a plain file name";
        return false;
    }
    // Copied before the lock is taken, so that a large map does not hold up the writer.
    auto copy = std::make_shared<const StringMap>(map);
    std::lock_guard lock(mutex_);
    auto it = files_.find(name);
    if (it == files_.end()) it = files_.emplace(std::string(name), File{}).first;
    File& file = it->second;
    file.map = std::move(copy);
    // Saves of a, b, then a again before the writer wakes leave the queue as a, b, with a's second
    // map in place of its first. If a is already being written, its flag is down and it is queued
    // once more.
    if (!file.queued) {
        file.queued = true;
        queue_.push_back(it->first);
        work_.notify_one();
    }
    // The failure is that of an earlier write. The new map is queued all the same, so false here
    // does not mean it was turned away.
    if (!file.failure.empty()) {
        save_error_ = file.failure;
        return false;
    }
    return true;
}

MapRead BackgroundMapFiles::read(std::string_view name) {
    {
        std::lock_guard lock(mutex_);
        if (const StringMap* map = unwritten(name)) {
            MapRead r;
            r.state = MapRead::State::loaded;
            r.map = *map;
            return r;
        }
    }
    return inner_.read(name);
}

std::optional<StringMap> BackgroundMapFiles::load(std::string_view name) {
    {
        std::lock_guard lock(mutex_);
        if (const StringMap* map = unwritten(name)) return *map;
    }
    return inner_.load(name);
}

bool BackgroundMapFiles::exists(std::string_view name) {
    {
        std::lock_guard lock(mutex_);
        if (unwritten(name)) return true;
    }
    return inner_.exists(name);
}

bool BackgroundMapFiles::remove(std::string_view name) {
    std::unique_lock lock(mutex_);
    written_.wait(lock, [&] {
        const auto it = files_.find(name);
        return it == files_.end() || !it->second.writing;
    });
    if (const auto it = files_.find(name); it != files_.end()) {
        // The name must leave the queue with its entry, or the writer would look up an entry that
        // is gone.
        if (it->second.queued) queue_.erase(std::find(queue_.begin(), queue_.end(), it->first));
        files_.erase(it);
    }
    // Under the lock, so that no save of the file can start before it is gone.
    return inner_.remove(name);
}

std::string BackgroundMapFiles::save_error() const {
    std::lock_guard lock(mutex_);
    return save_error_;
}

bool BackgroundMapFiles::flush(std::string_view name) {
    std::unique_lock lock(mutex_);
    written_.wait(lock, [&] {
        const auto it = files_.find(name);
        return it == files_.end() || (!it->second.queued && !it->second.writing);
    });
    const auto it = files_.find(name);
    if (it == files_.end() || it->second.failure.empty()) return true;
    save_error_ = it->second.failure;
    return false;
}

void BackgroundMapFiles::flush_all() {
    std::unique_lock lock(mutex_);
    // The queue alone is not enough: the file being written has already left it.
    written_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

}  // namespace gx
