/*
 * Writes files through a buffer and remembers the first failure. write() gathers bytes and flush()
 * hands them to the system; a non-empty error_ is itself the failed state, which makes later
 * writes do nothing. Since a buffered write can fail long after write() returned, only the result
 * of close() tells whether the file is complete.
 */
#include "runtime/host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gx {

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool OutputFile::open(const std::string& path, std::size_t buffer_bytes) {
    if (fd_ >= 0) close();
    error_.clear();
    // Without blocking: a pipe that nothing reads would otherwise hold the run for good.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC | O_NONBLOCK,
                 0666);
    if (fd_ < 0) {
        error_ = errno == ENXIO ? "it is a pipe that nothing reads" : std::strerror(errno);
        return false;
    }
    // From here on a slow reader is waited for.
    if (const int flags = ::fcntl(fd_, F_GETFL); flags >= 0)
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    capacity_ = buffer_bytes;
    buffer_.clear();
    buffer_.reserve(capacity_);
    return true;
}

void OutputFile::write(std::string_view data) {
    if (fd_ < 0 || failed()) return;
    // Older bytes go out first, which keeps the order. With a capacity of 65536 and 60000 bytes
    // held, 10000 more flush the 60000 and are then buffered; a piece of 65536 or more is written
    // straight away.
    if (buffer_.size() + data.size() > capacity_ && !flush()) return;
    if (data.size() >= capacity_) {
        buffer_.assign(data);
        flush();
        return;
    }
    buffer_.append(data);
}

bool OutputFile::flush() {
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        // The system may take only part of the bytes, so the loop goes on from where it stopped; a
        // signal's interruption is retried, not counted as a failure.
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? std::strerror(errno) : "nothing more could be written";
            buffer_.clear();
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return true;
}

bool OutputFile::close() {
    if (fd_ < 0) return !failed();
    if (!failed()) flush();
    // Some file systems report a lost write only here.
    if (::close(fd_) != 0 && !failed()) error_ = std::strerror(errno);
    // Cleared even when the close failed, so the destructor does not close the same number again.
    fd_ = -1;
    return !failed();
}

bool write_whole_file(const std::string& path, std::string_view data, std::string& error) {
    OutputFile out;
    // With the capacity equal to the size, write() passes the data on at once.
    if (out.open(path, data.size())) {
        out.write(data);
        if (out.close()) return true;
    }
    error = out.error();
    return false;
}

std::string what_is_there(const std::string& path) {
    struct stat st = {};
    // A path that cannot be examined gives the same empty answer as a regular file.
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    if (S_ISFIFO(st.st_mode)) return "a pipe";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    return "not a regular file";
}

}  // namespace gx
