# cmake -DRUNTIME=<src/runtime> -P no_game_names.cmake
# The runtime knows no name of the game: no kind (O_...), no camera operation (ocam_...), no
# store routine (vrk_...), no sprite (S_...) or scene (R_...) by name, and not the game's own.
file(GLOB_RECURSE _files ${RUNTIME}/*.h ${RUNTIME}/*.cpp)
set(_found "")
foreach(_f ${_files})
  file(STRINGS ${_f} _hits REGEX "[Gg]orlax|GORLAX|(^|[^A-Za-z0-9_])(O_[A-Z][a-z]|ocam_|vrk_|S_[A-Z][a-z]|R_[A-Z][a-z])")
  foreach(_line ${_hits})
    string(APPEND _found "\n${_f}: ${_line}")
  endforeach()
endforeach()
if(_found)
  message(FATAL_ERROR "the runtime names the game:${_found}")
endif()
message(STATUS "the runtime names nothing of the game")
