#include "runtime/host/file_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace gx {

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies the bytes [from, to) of `src` to the end of `dst`, a block at a time.
bool copy_range(int src, off_t from, off_t to, int dst) {
    std::vector<char> block(64 * 1024);
    while (from < to) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<off_t>(to - from, static_cast<off_t>(block.size())));
        const ssize_t n = ::pread(src, block.data(), want, from);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (!write_all(dst, block.data(), static_cast<std::size_t>(n))) return false;
        from += n;
    }
    return true;
}

// The first byte after the first newline at or after `at`; `end` when there is none.
off_t next_line_start(int fd, off_t at, off_t end) {
    char block[4096];
    while (at < end) {
        const ssize_t n = ::pread(
            fd, block,
            static_cast<std::size_t>(std::min<off_t>(end - at, static_cast<off_t>(sizeof block))),
            at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return end;
        if (const void* nl = std::memchr(block, '\n', static_cast<std::size_t>(n)))
            return at + (static_cast<const char*>(nl) - block) + 1;
        at += n;
    }
    return end;
}

// Removes what trims cut short by a kill left beside the log: files of this user's named
// <log>.trim-XXXXXX that no trim holds locked. Anything else is left be.
void remove_stale_trims(const std::string& log_path) {
    const std::filesystem::path log(log_path);
    const std::string prefix = log.filename().string() + ".trim-";
    std::filesystem::path dir = log.parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string path = it->path().string();
        struct stat st = {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) continue;
#ifndef __EMSCRIPTEN__
        if (st.st_uid != ::geteuid()) continue;
#endif
        const int fd =
            ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat opened = {};
        if (::fstat(fd, &opened) == 0 && same_file(st, opened) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
}

}  // namespace

FileLog::FileLog(const std::string& path, long max_bytes) : path_(path), max_bytes_(max_bytes) {
    if (path == "-") {
        fd_ = STDERR_FILENO;
        open_ = true;
        return;
    }
    // Without blocking: a pipe that nothing reads would otherwise hold the launch for good.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        error_ = errno == ENXIO ? "it is a pipe that nothing reads" : std::strerror(errno);
        return;
    }
    // From here on a slow reader is waited for, as on standard error.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    owned_ = open_ = true;

    // Only a regular file of this user's, under this one name, is trimmed: a trim puts a new file
    // in its place, and a link, a device or a file with other names must stay what it is.
    struct stat opened = {};
    struct stat named = {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) return;
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
        !same_file(opened, named) || opened.st_nlink != 1)
        return;
#ifndef __EMSCRIPTEN__  // where every user is root to the program, and files keep their own
    if (opened.st_uid != ::geteuid()) return;
#endif
    // A trim reads the log too: opened again for both, and still the same file.
    const int both = ::open(path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    struct stat again = {};
    if (both < 0) return;
    if (::fstat(both, &again) != 0 || !same_file(opened, again)) {
        ::close(both);
        return;
    }
    ::close(fd);
    fd_ = both;
    trims_ = true;
    remove_stale_trims(path);
    size_ = static_cast<long>(again.st_size);
    // Started now, with the launch: starting a thread costs the frame that does it some 50 us.
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
    try {
        worker_ = std::thread([this] { trim_worker(); });
    } catch (const std::system_error&) {
        no_worker_ = true;
    }
#else
    no_worker_ = true;
#endif
    bool trim_here = false;
    {
        std::lock_guard lock(mutex_);
        if (size_ > max_bytes_) {
            request_trim();
            trim_here = no_worker_;
        }
    }
    if (trim_here) trim();
}

FileLog::~FileLog() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    work_.notify_one();
    lock.unlock();
    // The worker finishes every trim that is due before it ends.
    if (worker_.joinable()) worker_.join();
    if (owned_ && fd_ >= 0) ::close(fd_);
}

bool FileLog::trimmed() const {
    std::lock_guard lock(mutex_);
    return trims_;
}

void FileLog::line(std::string_view text) {
    if (!open_) return;
    char newline = '\n';
    iovec parts[2] = {{const_cast<char*>(text.data()), text.size()}, {&newline, 1}};
    bool trim_here = false;
    {
        std::lock_guard lock(mutex_);
        const ssize_t n = ::writev(fd_, parts, 2);
        // What a short write left, in order (a signal, a pipe's limit).
        if (n >= 0 && static_cast<std::size_t>(n) < text.size() + 1) {
            const std::size_t done = static_cast<std::size_t>(n);
            if (done < text.size()) write_all(fd_, text.data() + done, text.size() - done);
            write_all(fd_, &newline, 1);
        }
        size_ += static_cast<long>(text.size()) + 1;
        if (trims_ && size_ > max_bytes_ && !trim_due_ && !trimming_) {
            request_trim();
            trim_here = no_worker_;
        }
    }
    if (trim_here) trim();
}

void FileLog::request_trim() {
    trim_due_ = true;
    work_.notify_one();
}

void FileLog::trim_worker() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || trim_due_; });
        if (!trim_due_) return;
        lock.unlock();
        trim();
        lock.lock();
    }
}

void FileLog::settle() {
    std::unique_lock lock(mutex_);
    if (no_worker_) return;  // trims ran on the logging thread, each before its line returned
    settled_.wait(lock, [this] { return !trim_due_ && !trimming_; });
}

// Keeps the newest lines, at most half the limit. The new file is made for this trim alone
// (a name no file had, never a link followed), filled and flushed, and only then renamed over
// the log, so a crash leaves the old log or the trimmed one. If it cannot be made the log goes
// on growing rather than losing lines; a log that is no longer the file it was is left be.
void FileLog::trim() {
    int src = -1;
    long limit = 0;
    {
        std::lock_guard lock(mutex_);
        trim_due_ = false;
        trimming_ = true;
        src = fd_;  // stays open: only a trim replaces it, and one runs at a time
        limit = max_bytes_;
    }
    const TrimOutcome outcome = trim_into_new_file(src, limit);
    // The old file's last name is gone: closing it frees its blocks, away from the lock.
    if (outcome == TrimOutcome::done) ::close(src);
    std::lock_guard lock(mutex_);
    trimming_ = false;
    if (outcome == TrimOutcome::stop) trims_ = false;
    if (outcome == TrimOutcome::failed) max_bytes_ *= 2;  // again after as much again is written
    // Lines written meanwhile may call for the next one at once (a logging thread asks anew).
    trim_due_ = !no_worker_ && trims_ && size_ > max_bytes_;
    settled_.notify_all();
}

namespace {

// A file made for one trim; gone again unless kept.
struct TrimFile {
    std::string path;
    int fd = -1;
    bool kept = false;
    ~TrimFile() {
        if (fd < 0 || kept) return;
        ::unlink(path.c_str());
        ::close(fd);
    }
};

}  // namespace

FileLog::TrimOutcome FileLog::trim_into_new_file(int src, long limit) {
    struct stat st = {};
    if (::fstat(src, &st) != 0) return TrimOutcome::stop;
    const off_t end = st.st_size;
    const off_t keep = limit / 2;
    off_t from = end > keep ? end - keep : 0;
    if (from > 0) from = next_line_start(src, from - 1, end);

    // mkostemp makes the file with O_EXCL: a name that is taken, a link included, is not used.
    TrimFile temp{path_ + ".trim-XXXXXX"};
    temp.fd = ::mkostemp(temp.path.data(), O_CLOEXEC);
    if (temp.fd < 0) return TrimOutcome::failed;
    // Held while the trim lasts: the mark that tells a live trim from one a kill cut short.
    ::flock(temp.fd, LOCK_EX);
    if (::fchmod(temp.fd, st.st_mode & 07777) != 0 || !copy_range(src, from, end, temp.fd) ||
        ::fdatasync(temp.fd) != 0)
        return TrimOutcome::failed;

    // The lines written meanwhile, then the swap: all that a line written now waits for.
    std::lock_guard lock(mutex_);
    struct stat now = {};
    struct stat named = {};
    if (::fstat(src, &now) != 0 || !copy_range(src, end, now.st_size, temp.fd))
        return TrimOutcome::failed;
    if (::lstat(path_.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || !same_file(named, st))
        return TrimOutcome::stop;  // moved, removed or replaced by another program
    const int flags = ::fcntl(temp.fd, F_GETFL);
    if (flags < 0 || ::fcntl(temp.fd, F_SETFL, flags | O_APPEND) != 0) return TrimOutcome::failed;
    if (::rename(temp.path.c_str(), path_.c_str()) != 0) return TrimOutcome::failed;
    temp.kept = true;
    fd_ = temp.fd;
    size_ = static_cast<long>(now.st_size - from);
    return TrimOutcome::done;
}

}  // namespace gx
