#pragma once
// Where gorlax keeps its files and the key they are enciphered with, from the build settings.
#include <filesystem>

#include "runtime/host/secure_map_file.h"

namespace gx::app {

// The key this build's settings files are enciphered with.
FileKey build_file_key();

// The save folder when no --save-dir is given.
std::filesystem::path default_save_dir();

}  // namespace gx::app
