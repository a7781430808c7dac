#include "app/save_setup.h"

#include "build_config.h"

namespace gx::app {

FileKey build_file_key() {
    // The build refuses to configure with anything but 64 hex digits, so this never falls back.
    return file_key_from_hex(build::store_file_key_hex).value_or(FileKey{});
}

std::filesystem::path default_save_dir() {
    return gx::default_save_dir("gorlax");
}

}  // namespace gx::app
