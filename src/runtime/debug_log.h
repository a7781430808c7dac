#pragma once
// The runtime's debug log: plain lines, no levels.
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace gx {

class DebugLog {
public:
    virtual ~DebugLog() = default;
    virtual void line(std::string_view text) = 0;
};

// Keeps every line in memory; tests read `lines`.
class RecordingLog : public DebugLog {
public:
    void line(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// Writes lines to a file (or standard error), flushed per line so a crash loses nothing. Safe to
// use from the service workers too: a line is never split by another. A file never grows much
// past `max_bytes`: once it does, its oldest half is dropped, at a line boundary.
class FileLog : public DebugLog {
public:
    static constexpr long kDefaultMaxBytes = 1 << 20;
    // "-" means standard error. A file that cannot be opened leaves the log silent.
    explicit FileLog(const std::string& path, long max_bytes = kDefaultMaxBytes);
    ~FileLog() override;
    FileLog(const FileLog&) = delete;
    FileLog& operator=(const FileLog&) = delete;
    void line(std::string_view text) override;
    bool ok() const { return file_ != nullptr; }

private:
    void trim();

    std::string path_;
    long max_bytes_;
    long size_ = 0;
    std::FILE* file_ = nullptr;
    bool owned_ = false;
    std::mutex mutex_;
};

class NullLog : public DebugLog {
public:
    void line(std::string_view) override {}
};

}  // namespace gx
