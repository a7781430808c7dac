// The page's assets: packed by the build into a file of their own beside the script (loaded
// into the browser's file system under /assets before main), read once into memory here. The
// desktop and the Node.js build compile them into the program instead.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/assets.h"

namespace gx {

namespace {

struct Packed {
    std::vector<std::string> paths, data;
    std::vector<EmbeddedFile> files;
};

const Packed& packed() {
    static const Packed p = [] {
        namespace fs = std::filesystem;
        Packed out;
        const fs::path root = "/assets";
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            out.paths.push_back(fs::relative(it->path(), root, ec).generic_string());
        }
        // In the order the desktop build packs them: by path.
        std::sort(out.paths.begin(), out.paths.end());
        for (const std::string& rel : out.paths) {
            std::ifstream in(root / rel, std::ios::binary);
            out.data.emplace_back(std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>());
        }
        for (std::size_t i = 0; i < out.paths.size(); ++i)
            out.files.push_back(EmbeddedFile{out.paths[i], out.data[i]});
        return out;
    }();
    return p;
}

}  // namespace

std::span<const EmbeddedFile> embedded_assets() {
    return packed().files;
}

std::string_view embedded_asset(std::string_view path) {
    for (const EmbeddedFile& f : packed().files)
        if (f.path == path) return f.data;
    return {};
}

}  // namespace gx
