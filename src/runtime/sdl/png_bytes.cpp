#include "runtime/sdl/png_bytes.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "runtime/host/shared_library.h"

namespace gx::sdl {

namespace {

// SDL_image's PNG writer. On the desktop the library is loaded when the first picture is
// saved: a launch that saves none never maps it, nor the TIFF, WebP and JPEG libraries it
// brings (more than half a megabyte of every launch's memory, and their start-up). The
// browser's is linked in.
struct PngWriter {
    decltype(&::IMG_Init) init = nullptr;
    decltype(&::IMG_SavePNG_RW) save_png_rw = nullptr;
    std::string error;  // why there is none
};

const PngWriter& png_writer() {
    static const PngWriter writer = [] {
        PngWriter w;
#ifdef __EMSCRIPTEN__
        w.init = &::IMG_Init;
        w.save_png_rw = &::IMG_SavePNG_RW;
#else
        std::string why;
        void* handle = open_library({"libSDL2_image-2.0.so.0", "libSDL2_image.so"}, why);
        if (!handle) {
            w.error = "cannot load SDL2_image to write PNG files: " + why;
            return w;
        }
        if (!find_function(handle, "IMG_Init", w.init) ||
            !find_function(handle, "IMG_SavePNG_RW", w.save_png_rw)) {
            w.error = "SDL2_image has no PNG writer";
            w.init = nullptr;
            w.save_png_rw = nullptr;
        }
#endif
        return w;
    }();
    return writer;
}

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
    const PngWriter& png = png_writer();
    if (!png.save_png_rw) {
        error = png.error;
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
    png.init(IMG_INIT_PNG);
    if (png.save_png_rw(surface, rw, 1) != 0) {
        error = SDL_GetError();  // SDL_image reports through SDL's error
        return false;
    }
    return true;
}

}  // namespace gx::sdl
