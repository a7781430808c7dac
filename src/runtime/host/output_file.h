#pragma once
// Files a run writes for its user (a trace, a report, a picture), and the few checks that make a
// lost one impossible to miss.
#include <cstddef>
#include <string>
#include <string_view>

namespace gx {

// Opened without waiting for a pipe's reader, buffered, and every write checked through the
// close: a full disk, /dev/full or a device that fails says so instead of leaving a short file.
class OutputFile {
public:
    OutputFile() = default;
    // Closes without a word: close() tells whether everything got there.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or empties `path`; false with error() (the system's reason, or that it is a pipe
    // nothing reads). Whatever is named is written as it is: a device or a pipe with a reader
    // takes the bytes, a link its target.
    bool open(const std::string& path, std::size_t buffer_bytes = 64 * 1024);
    // Buffered; after the first failure nothing more is written and error() says why.
    void write(std::string_view data);
    // The rest of the buffer, then the close; true when every byte got there.
    bool close();

    bool is_open() const { return fd_ >= 0; }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

private:
    bool flush();

    int fd_ = -1;
    std::string buffer_;
    std::size_t capacity_ = 0;
    std::string error_;
};

// `data` as the whole of `path`; false with `error` set.
bool write_whole_file(const std::string& path, std::string_view data, std::string& error);

// What stands at `path` when it is not a regular file ("a pipe", "a device", "a folder", "a
// socket", "a symbolic link"); empty for a regular file or nothing. Links are not followed.
std::string what_is_there(const std::string& path);

}  // namespace gx
