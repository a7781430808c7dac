// The floor the game's window is measured against: a bare SDL2 window of the game's window size,
// with the renderer SDL picks, cleared and presented at 60 frames a second on the same clock
// pacing as the game (no vsync), and nothing else. `--frames N` quits after N frames.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    int w = 432, h = 768;  // the game's port; scripts/bench passes the size the game opened at
    long long frames = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::atoll(argv[++i]);
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
                std::fprintf(stderr, "bare_window: --size wants WxH\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: bare_window [--size WxH] [--frames N]\n");
            return 2;
        }
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* win = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* r = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (win && !r) r = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (!r) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r, &info) == 0) std::printf("renderer: %s\n", info.name);
    std::fflush(stdout);
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    const double period = 1.0 / 60;
    const Uint64 start = SDL_GetPerformanceCounter();
    long long drawn = 0;
    bool quit = false;
    while (!quit && (frames < 0 || drawn < frames)) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) quit = true;
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        SDL_RenderPresent(r);
        ++drawn;
        double due = drawn * period;
        double now = static_cast<double>(SDL_GetPerformanceCounter() - start) / freq;
        if (due > now) SDL_Delay(static_cast<Uint32>(std::floor((due - now) * 1000)));
    }
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(win);
    SDL_Quit();
    return 0;
}
