// Entities live in slabs by size, each on its own cache lines: the entities of a kind that pile
// up sit side by side however the rest of the heap is used, and a walk over them reads memory in
// order. Freed slots are kept for the next entity of that size; the slabs stay for the process.
#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

#include "runtime/entity.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GX_ENTITY_POOL 0  // the sanitizers watch every entity's memory by itself
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define GX_ENTITY_POOL 0
#endif
#endif
#ifndef GX_ENTITY_POOL
#define GX_ENTITY_POOL 1
#endif

namespace gx {

namespace {

constexpr std::size_t kLine = 64;
constexpr std::size_t kLargest = 4096;  // bigger entities come from the heap
constexpr std::size_t kSlabBytes = 64 * 1024;

struct Pool {
    struct Free {
        Free* next;
    };
    std::mutex mutex;
    Free* free[kLargest / kLine + 1] = {};
    char* next[kLargest / kLine + 1] = {};  // unused room of the class's newest slab
    char* end[kLargest / kLine + 1] = {};
    std::vector<void*> slabs;  // reachable, so a leak check sees none

    void* take(std::size_t cls) {
        std::lock_guard lock(mutex);
        if (Free* f = free[cls]) {
            free[cls] = f->next;
            return f;
        }
        const std::size_t bytes = cls * kLine;
        if (next[cls] == nullptr || end[cls] - next[cls] < static_cast<std::ptrdiff_t>(bytes)) {
            std::size_t slab = bytes * 16 > kSlabBytes ? bytes * 16 : kSlabBytes;
            slabs.push_back(::operator new (slab, std::align_val_t{kLine}));
            next[cls] = static_cast<char*>(slabs.back());
            end[cls] = next[cls] + slab;
        }
        void* p = next[cls];
        next[cls] += bytes;
        return p;
    }
    void give(void* p, std::size_t cls) {
        std::lock_guard lock(mutex);
        auto* f = static_cast<Free*>(p);
        f->next = free[cls];
        free[cls] = f;
    }
};

Pool& pool() {
    static Pool* p = new Pool;  // never destroyed: entities of static games may outlive it
    return *p;
}

}  // namespace

void* Entity::operator new(std::size_t size) {
    if (!GX_ENTITY_POOL || size > kLargest) return ::operator new(size);
    return pool().take((size + kLine - 1) / kLine);
}

void Entity::operator delete(void* p, std::size_t size) {
    if (!p) return;
    if (!GX_ENTITY_POOL || size > kLargest) {
        ::operator delete(p);
        return;
    }
    pool().give(p, (size + kLine - 1) / kLine);
}

}  // namespace gx
