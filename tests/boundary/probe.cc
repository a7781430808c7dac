// Compiled by check.cmake with one target's include folders: GX_ALLOWED names a header the target
// may include, GX_FORBIDDEN (when given) one it must not be able to.
#include GX_ALLOWED
#ifdef GX_FORBIDDEN
#include GX_FORBIDDEN
#endif
