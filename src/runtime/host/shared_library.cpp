/*
 * Tries library names in order through the dynamic loader.
 */
#include "runtime/host/shared_library.h"

#include <dlfcn.h>

namespace gx {

void* open_library(std::initializer_list<const char*> names, std::string& why) {
    for (const char* name : names)
        if (void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)) return handle;
    // Tells of the last name tried only; an empty list may leave no error.
    const char* error = dlerror();
    why = error ? error : "not found";
    return nullptr;
}

void* library_symbol(void* handle, const char* name) {
    return dlsym(handle, name);
}

}  // namespace gx
