#include "runtime/sdl/png_bytes.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace gx::sdl {

namespace {

// An SDL stream that appends what is written to a byte vector.
Sint64 vector_size(SDL_RWops* rw) {
    return static_cast<Sint64>(
        static_cast<std::vector<std::uint8_t>*>(rw->hidden.unknown.data1)->size());
}

Sint64 vector_seek(SDL_RWops* rw, Sint64 offset, int whence) {
    // The encoder only ever asks where it is.
    const Sint64 end = vector_size(rw);
    if (offset == 0 && (whence == RW_SEEK_CUR || whence == RW_SEEK_END)) return end;
    SDL_SetError("seeking is not supported");
    return -1;
}

size_t vector_read(SDL_RWops*, void*, size_t, size_t) {
    return 0;
}

size_t vector_write(SDL_RWops* rw, const void* data, size_t size, size_t count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(rw->hidden.unknown.data1);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size * count);
    return count;
}

int vector_close(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}

}  // namespace

bool encode_png(SDL_Surface* surface, std::vector<std::uint8_t>& out, std::string& error) {
    if (!surface) {
        error = "no picture to save";
        return false;
    }
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) {
        error = SDL_GetError();
        return false;
    }
    out.clear();
    rw->size = vector_size;
    rw->seek = vector_seek;
    rw->read = vector_read;
    rw->write = vector_write;
    rw->close = vector_close;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &out;
    // SDL_image needs its PNG writer loaded; asking again is harmless.
    IMG_Init(IMG_INIT_PNG);
    if (IMG_SavePNG_RW(surface, rw, 1) != 0) {
        error = IMG_GetError();
        return false;
    }
    return true;
}

}  // namespace gx::sdl
