// Preloaded into a window program by scripts/bench: at the first SDL_RenderPresent it writes the
// wall-clock time (CLOCK_REALTIME, nanoseconds) and the window's size in points to the file
// GX_PROBE_OUT names ("NS W H"), so the start-up time of the game and of the bare window is taken
// the same way, from outside, and the floor can open at the game's own size. With
// GX_PROBE_EXIT=1 the program ends right there, without its teardown.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

struct SDL_Renderer;
struct SDL_Window;

namespace {

// The window's size, looked up in the SDL the program already loaded, so the probe links nothing.
void window_size(SDL_Renderer* renderer, int& w, int& h) {
    using GetWindow = SDL_Window* (*)(SDL_Renderer*);
    using GetSize = void (*)(SDL_Window*, int*, int*);
    auto get_window = reinterpret_cast<GetWindow>(dlsym(RTLD_DEFAULT, "SDL_RenderGetWindow"));
    auto get_size = reinterpret_cast<GetSize>(dlsym(RTLD_DEFAULT, "SDL_GetWindowSize"));
    SDL_Window* win = get_window ? get_window(renderer) : nullptr;
    if (win && get_size) get_size(win, &w, &h);
}

}  // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    using Present = void (*)(SDL_Renderer*);
    static Present real = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    static bool seen = false;
    if (real) real(renderer);
    if (seen) return;
    seen = true;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (const char* out = std::getenv("GX_PROBE_OUT")) {
        int w = 0, h = 0;
        window_size(renderer, w, h);
        char line[96];
        int n = std::snprintf(line, sizeof line, "%lld %d %d\n",
                              static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec, w, h);
        int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            if (write(fd, line, static_cast<size_t>(n)) != n) std::perror("first_frame_probe");
            close(fd);
        }
    }
    if (const char* e = std::getenv("GX_PROBE_EXIT"); e && std::strcmp(e, "1") == 0) _exit(0);
}
