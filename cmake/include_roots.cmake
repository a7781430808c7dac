# Include folders that hold only what a target may include. Every target gets a folder of its own
# under the build tree with links to the source folders (or single headers) it owns; a target
# sees another's headers only by linking it. So an include the wrong way (the runtime reaching
# for a game header, a game folder reaching up) fails to compile instead of waiting for a review.

set(GORLAX_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include_roots)

# gorlax_include_root(<target> <PUBLIC|INTERFACE|PRIVATE> <base folder> <entry>...)
# Each entry is a folder or a file under the base folder, at most one folder deep
# ("runtime", "core/kinds.h"), and is included by that same path ("runtime/game.h").
function(gorlax_include_root target scope base)
  set(root ${GORLAX_INCLUDE_ROOTS}/${target})
  # Links left by an earlier configuration go first, so a dropped entry is really gone. Only
  # links are removed, never what they point to.
  file(GLOB _old LIST_DIRECTORIES true ${root}/*)
  foreach(_path ${_old})
    if(IS_SYMLINK ${_path})
      file(REMOVE ${_path})
    elseif(IS_DIRECTORY ${_path})
      file(GLOB _inner LIST_DIRECTORIES true ${_path}/*)
      foreach(_link ${_inner})
        if(IS_SYMLINK ${_link})
          file(REMOVE ${_link})
        endif()
      endforeach()
    endif()
  endforeach()
  foreach(entry ${ARGN})
    if(NOT EXISTS ${base}/${entry})
      message(FATAL_ERROR "${target}: ${base}/${entry} does not exist")
    endif()
    get_filename_component(_parent ${root}/${entry} DIRECTORY)
    file(MAKE_DIRECTORY ${_parent})
    file(CREATE_LINK ${base}/${entry} ${root}/${entry} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()
