#pragma once
// Saves written behind the game's back: a frame that closes the settings store hands its map
// over and goes on; a thread of this service's own enciphers it, writes it, syncs it and puts
// it in place.
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "runtime/secure_map.h"

namespace gx {

// Puts the saves of another service (`inner`) on a writer thread. save() returns at once; the
// writer takes the files in the order their saves came, and a file's saves reach it in order:
// a save overtaken by a newer one of the same file before its turn is skipped, so the file goes
// from the map before straight to the newest. Until its newest map is on disk, every read,
// load and exists of a file sees that map, never the older file. A map whose write failed
// stays in memory for the rest of the launch, as the file's content, while the file itself
// keeps what it had; the next save of it tries again.
//
// A write's failure is known once it has been tried: save() returns false while the last
// write of its file failed, and flush() says it too; save_error() says why. flush_all() and
// the destructor wait until every save made so far has been written or has failed.
//
// `inner` must allow a save on the writer thread beside reads, exists and removes of other
// files on other threads (DirectorySecureMapFiles does). Where no thread can be had (the
// browser build has one), every save is written at once on the caller's thread, as `inner`
// alone would write it.
class BackgroundMapFiles : public SecureMapFiles {
public:
    explicit BackgroundMapFiles(SecureMapFiles& inner);
    ~BackgroundMapFiles() override;
    BackgroundMapFiles(const BackgroundMapFiles&) = delete;
    BackgroundMapFiles& operator=(const BackgroundMapFiles&) = delete;

    bool save(std::string_view name, const StringMap& map) override;
    std::optional<StringMap> load(std::string_view name) override;
    bool exists(std::string_view name) override;
    // Waits for a write of the file under way; a save of it still waiting is dropped.
    bool remove(std::string_view name) override;
    MapRead read(std::string_view name) override;
    std::string save_error() const override;
    bool flush(std::string_view name) override;

    void flush_all();
    // False where the saves are written on the caller's thread.
    bool in_background() const { return writer_.joinable(); }

private:
    struct File {
        // The newest map saved, until it is on disk.
        std::shared_ptr<const StringMap> map;
        bool queued = false;   // waiting for the writer
        bool writing = false;  // the writer has it
        std::string failure;   // why its last write failed; empty when it went through
    };

    void write_saves();
    // The newest map of a file not yet on disk, or null. Needs the lock.
    const StringMap* unwritten(std::string_view name) const;

    SecureMapFiles& inner_;
    mutable std::mutex mutex_;
    std::condition_variable work_;     // the writer waits here for saves
    std::condition_variable written_;  // flushes and removes wait here for writes
    std::map<std::string, File, std::less<>> files_;
    std::deque<std::string> queue_;  // files waiting, in the order their saves came
    bool busy_ = false;              // a write is under way
    bool stopping_ = false;
    std::string save_error_;
    std::thread writer_;  // last: started once everything above is ready
};

}  // namespace gx
