#include <SDL.h>

#include "runtime/sdl/window.h"
#include "runtime/sdl/window_session.h"

namespace gx::sdl {

Key map_key(std::int32_t k) {
    if (k >= SDLK_a && k <= SDLK_z)
        return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return static_cast<Key>(static_cast<int>(Key::Num1) + (k - SDLK_KP_1));
    switch (k) {
        case SDLK_KP_0:
            return Key::Num0;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER:
            return Key::Enter;
        default:
            return Key::Other;
    }
}

void WindowSession::pointer(const SDL_Event& e) {
    double wx = 0, wy = 0;
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            // Touches arrive as finger events; their mouse echoes would press twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            to_world(e.button.x, e.button.y, wx, wy);
            game_.input().press_at(wx, wy);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            to_world(e.motion.x, e.motion.y, wx, wy);
            game_.input().move_to(wx, wy);
            break;
        default: {  // SDL_FINGERDOWN, SDL_FINGERMOTION
            int ww = 0, wh = 0;
            SDL_GetWindowSize(win_, &ww, &wh);
            to_world(e.tfinger.x * ww, e.tfinger.y * wh, wx, wy);
            if (e.type == SDL_FINGERDOWN)
                game_.input().press_at(wx, wy);
            else
                game_.input().move_to(wx, wy);
            break;
        }
    }
}

// Keys pressed to answer the prompt never reach the game.
void WindowSession::prompt_key(SDL_Keycode k) {
    if (k == SDLK_RETURN || k == SDLK_RETURN2 || k == SDLK_KP_ENTER)
        end_prompt(field_.value());
    else if (k == SDLK_ESCAPE)
        end_prompt(std::nullopt);
    else if (k == SDLK_BACKSPACE)
        field_.backspace();
}

void WindowSession::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                need_render_ = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEMOTION:
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
            if (!prompting_) pointer(e);
            break;
        case SDL_KEYDOWN:
            if (prompting_)
                prompt_key(e.key.keysym.sym);
            else if (!e.key.repeat)
                game_.input().key(map_key(e.key.keysym.sym));
            break;
        case SDL_TEXTINPUT:
            if (prompting_) field_.type(e.text.text);
            break;
        default:
            break;
    }
}

}  // namespace gx::sdl
