#include "runtime/headless/headless_loop.h"

#include <csignal>

namespace gx::headless {

namespace {

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void on_stop_signal(int sig) {
    stop_signal = sig;
    std::signal(sig, SIG_DFL);  // a second one is not waited for
}

using Handler = void (*)(int);

// Catches `sig` unless it is ignored (a background job's SIGINT, nohup): that stays ignored.
Handler catch_signal(int sig) {
    Handler old = std::signal(sig, on_stop_signal);
    if (old == SIG_IGN) std::signal(sig, SIG_IGN);
    return old;
}

void restore_signal(int sig, Handler old) {
    if (old != SIG_ERR) std::signal(sig, old);
}

}  // namespace

int run(Game& game, const LoopHooks& hooks, std::uint64_t frames) {
    stop_signal = 0;
    Handler old_int = catch_signal(SIGINT);
    Handler old_term = catch_signal(SIGTERM);
    while (game.frame_number() < frames && !game.quit_requested() && stop_signal == 0) {
        if (hooks.before_frame) hooks.before_frame(game);
        game.frame();
        if (hooks.after_frame) hooks.after_frame(game);
    }
    restore_signal(SIGINT, old_int);
    restore_signal(SIGTERM, old_term);
    return static_cast<int>(stop_signal);
}

}  // namespace gx::headless
