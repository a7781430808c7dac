// The page's assets: packed by the build into a file of their own beside the script (loaded
// into the browser's file system under /assets before main), read once into memory here. The
// desktop and the Node.js build compile them into the program instead.
//
// The font is not packed: the page fetches it after what the first frame needs and places it
// at /assets/fonts/ when it comes, so a file missing from the package is looked for there
// again each time it is asked for, until it is found.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "runtime/assets.h"

namespace gx {

namespace {

const std::string kRoot = "/assets";

// The whole file, or nothing when it cannot be read. (POSIX and stdio, not std::filesystem and
// iostreams: those would bring their own machinery into the page's download.)
bool read_file(const std::string& path, std::string& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buf[16384];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

struct Packed {
    std::vector<std::string> paths, data;
    std::vector<EmbeddedFile> files;
};

// Every regular file under `dir`, as paths relative to the root.
void list_files(const std::string& dir, const std::string& rel, std::vector<std::string>& out) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = dir + "/" + name, r = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            list_files(path, r, out);
        else if (S_ISREG(st.st_mode))
            out.push_back(r);
    }
    closedir(d);
}

const Packed& packed() {
    static const Packed p = [] {
        Packed out;
        list_files(kRoot, "", out.paths);
        // In the order the desktop build packs them: by path.
        std::sort(out.paths.begin(), out.paths.end());
        for (const std::string& rel : out.paths) {
            out.data.emplace_back();
            read_file(kRoot + "/" + rel, out.data.back());
        }
        for (std::size_t i = 0; i < out.paths.size(); ++i)
            out.files.push_back(EmbeddedFile{out.paths[i], out.data[i]});
        return out;
    }();
    return p;
}

// Files that came after the package, by path; a map, so the views handed out stay valid.
std::map<std::string, std::string, std::less<>>& late() {
    static std::map<std::string, std::string, std::less<>> files;
    return files;
}

}  // namespace

std::span<const EmbeddedFile> embedded_assets() {
    return packed().files;
}

std::string_view embedded_asset(std::string_view path) {
    for (const EmbeddedFile& f : packed().files)
        if (f.path == path) return f.data;
    auto& files = late();
    if (auto it = files.find(path); it != files.end()) return it->second;
    std::string bytes;
    if (path.empty() || !read_file(kRoot + "/" + std::string(path), bytes) || bytes.empty())
        return {};
    return files.emplace(std::string(path), std::move(bytes)).first->second;
}

}  // namespace gx
