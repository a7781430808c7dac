#include "runtime/debug_log.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace gx {

FileLog::FileLog(const std::string& path, long max_bytes) : path_(path), max_bytes_(max_bytes) {
    if (path == "-") {
        file_ = stderr;
        return;
    }
    file_ = std::fopen(path.c_str(), "a");
    owned_ = file_ != nullptr;
    if (!file_) return;
    std::fseek(file_, 0, SEEK_END);
    size_ = std::ftell(file_);
    if (size_ > max_bytes_) trim();
}

FileLog::~FileLog() {
    if (owned_ && file_) std::fclose(file_);
}

void FileLog::line(std::string_view text) {
    if (!file_) return;
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
    size_ += static_cast<long>(text.size()) + 1;
    if (owned_ && size_ > max_bytes_) trim();
}

// Keeps the newest lines, at most half the limit, written to a new file that replaces the old
// one, so a crash in the middle leaves either the old log or the trimmed one. If the new file
// cannot be written the log goes on growing rather than losing lines.
void FileLog::trim() {
    std::fclose(file_);
    file_ = nullptr;
    std::string text;
    {
        std::ifstream in(path_, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::size_t keep = static_cast<std::size_t>(max_bytes_ / 2);
    std::size_t from = text.size() > keep ? text.size() - keep : 0;
    if (from > 0) {
        std::size_t nl = text.find('\n', from - 1);
        from = nl == std::string::npos ? text.size() : nl + 1;
    }
    std::string tmp = path_ + ".tmp";
    bool written = false;
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(text.data() + from, static_cast<std::streamsize>(text.size() - from));
        out.flush();
        written = static_cast<bool>(out);
    }
    std::error_code ec;
    if (written) std::filesystem::rename(tmp, path_, ec);
    if (!written || ec) {
        std::filesystem::remove(tmp, ec);
        max_bytes_ *= 2;  // try again only after as much again has been written
    }
    file_ = std::fopen(path_.c_str(), "a");
    owned_ = file_ != nullptr;
    if (!file_) return;
    std::fseek(file_, 0, SEEK_END);
    size_ = std::ftell(file_);
}

}  // namespace gx
