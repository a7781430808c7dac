/*
 * Loads and stores the window's settings as "fullscreen=" lines in a small text file. Reading
 * starts from the defaults and changes them only for lines it recognises, so a failure on the way
 * still returns usable settings. Writing goes through a temporary file that replaces the old one
 * only once its whole text is written and closed. Both report trouble through an optional string,
 * which stays untouched when there is nothing to report.
 */
#include "app/window_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "runtime/host/output_file.h"

namespace gx::app {

namespace {

void say(std::string* problem, std::string text) {
    if (problem) *problem = std::move(text);
}

// A settings file is a few bytes; anything far larger is not one.
constexpr off_t kMaxBytes = 64 * 1024;

}  // namespace

WindowSettings read_window_settings(const std::filesystem::path& file, std::string* problem) {
    WindowSettings s;
    // Without blocking, so that a pipe in the file's place cannot hold the window's start.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A file that does not exist yet is an ordinary case, so it gives the defaults without a
        // message.
        if (errno != ENOENT) say(problem, file.string() + ": " + std::strerror(errno));
        return s;
    }
    struct stat st = {};
    std::string text;
    if (::fstat(fd, &st) != 0) {
        say(problem, file.string() + ": " + std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        const std::string what = what_is_there(file.string());
        say(problem, file.string() + " is " + (what.empty() ? "not a regular file" : what) +
                         ", not a file: not read, and left as it is");
    } else if (st.st_size <= kMaxBytes) {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        // One read may return less than asked for, so this repeats until the size fstat gave is
        // reached. If the file has shrunk meanwhile, the loop ends early and the resize below
        // drops the unfilled tail.
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        text.resize(done);
    }
    ::close(fd);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only an exact match counts, so "fullscreen = 1" is ignored, and with both values present
        // the later line wins.
        if (line == "fullscreen=1") s.fullscreen = true;
        if (line == "fullscreen=0") s.fullscreen = false;
    }
    return s;
}

bool write_window_settings(const std::filesystem::path& file, const WindowSettings& settings,
                           std::string* problem) {
    // Checked before anything is created, because the rename below would put a regular file in
    // place of a link or a pipe.
    if (const std::string what = what_is_there(file.string()); !what.empty()) {
        say(problem, file.string() + " is " + what + ", not a file: left as it is");
        return false;
    }
    // A fresh name, made with O_EXCL: never a file or a link someone left at a fixed name.
    std::string temp = file.string() + ".XXXXXX";
    // Replaces the X's in temp with the name it chose, which the rename and the unlink below rely
    // on.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        say(problem, file.string() + ": " + std::strerror(errno));
        return false;
    }
    ::fchmod(fd, 0644);
    const std::string text = std::string("# Gorlax window settings\nfullscreen=") +
                             (settings.fullscreen ? "1" : "0") + "\n";
    const ssize_t n = ::write(fd, text.data(), text.size());
    bool ok = n == static_cast<ssize_t>(text.size());
    // The reason is taken before close, which may change errno.
    std::string why = ok ? "" : n < 0 ? std::strerror(errno) : "the disk took only part of it";
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    // Both names are in the same folder, so the rename swaps the file in one step and a reader
    // finds either the old text or the new.
    if (ok && std::rename(temp.c_str(), file.c_str()) != 0) {
        ok = false;
        why = std::strerror(errno);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        say(problem, file.string() + ": " + why);
    }
    return ok;
}

}  // namespace gx::app
