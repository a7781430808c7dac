#pragma once
// The debug log on disk.
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "runtime/debug_log.h"

namespace gx {

// Writes lines to a file (or standard error), each with one write, so a crash loses nothing and
// a line is never split by another: the service workers log too.
//
// A log of the game's own (a regular file of this user's, with this one name) never grows much
// past `max_bytes`: once it does, its oldest half is dropped at a line boundary, by copying the
// newest lines to a new file made for it alone and renaming that over the log. The copy is made
// on a thread of its own, so no frame waits for it, while lines go on into the old file; only
// those few are copied on the frame's side of the lock. What a trim cut short by a kill left
// goes at the next launch. Anything else named as the log (a device, a pipe, a link, a file
// with other names or of another user) is written to as it is and never trimmed; a pipe that
// nothing reads is refused rather than waited for.
class FileLog : public DebugLog {
public:
    static constexpr long kDefaultMaxBytes = 1 << 20;
    // "-" means standard error.
    explicit FileLog(const std::string& path, long max_bytes = kDefaultMaxBytes);
    // After the trim in progress, and any other the lines written so far call for.
    ~FileLog() override;
    FileLog(const FileLog&) = delete;
    FileLog& operator=(const FileLog&) = delete;

    void line(std::string_view text) override;
    bool ok() const { return open_; }
    // Why the log could not be opened: the system's reason, or that it is a pipe nothing reads.
    const std::string& error() const { return error_; }
    // Whether this log is one the game keeps to its bound.
    bool trimmed() const;
    // Returns once no trim is due or in progress.
    void settle();

private:
    enum class TrimOutcome { done, failed, stop };
    void request_trim();  // with mutex_ held
    void trim();          // without it
    TrimOutcome trim_into_new_file(int src, long limit);
    void trim_worker();

    std::string path_;
    long max_bytes_;
    bool open_ = false;
    std::string error_;

    mutable std::mutex mutex_;
    int fd_ = -1;         // the log; replaced by a trim
    bool owned_ = false;  // fd_ is ours to close
    bool trims_ = false;
    long size_ = 0;  // what this log has written to the file since it was last trimmed or opened
    bool trim_due_ = false, trimming_ = false, stopping_ = false;
    std::condition_variable work_, settled_;
    std::thread worker_;
    bool no_worker_ = false;  // no thread to be had: trims run on the thread that logs
};

}  // namespace gx
