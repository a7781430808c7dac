#pragma once
// A system library opened the first time it is needed instead of linked: a launch that never
// needs it never maps it, nor the libraries it brings. For the desktop; the browser links what
// it uses.
#include <initializer_list>
#include <string>

namespace gx {

// The first of `names` that opens (the runtime's soname first, the unversioned name only where
// a developer package has it), kept open for the process; nullptr with the loader's reason in
// `why`.
void* open_library(std::initializer_list<const char*> names, std::string& why);

// The address of `name` in a library `open_library` gave; nullptr when it has none.
void* library_symbol(void* handle, const char* name);

// Points `out`, a function pointer, at `name`; false when the library has no such function.
template <class F>
bool find_function(void* handle, const char* name, F& out) {
    out = reinterpret_cast<F>(library_symbol(handle, name));
    return out != nullptr;
}

}  // namespace gx
