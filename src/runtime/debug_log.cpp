#include "runtime/debug_log.h"

namespace gx {

FileLog::FileLog(const std::string& path) {
    if (path == "-") {
        file_ = stderr;
        return;
    }
    file_ = std::fopen(path.c_str(), "a");
    owned_ = file_ != nullptr;
}

FileLog::~FileLog() {
    if (owned_) std::fclose(file_);
}

void FileLog::line(std::string_view text) {
    if (!file_) return;
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

}  // namespace gx
