# Include folders that hold only what a target may include. Every target gets a folder of its own
# under the build tree with links to the source folders (or single headers) it owns; a target
# sees another's headers only by linking it. So an include the wrong way (the runtime reaching
# for a game header, a game folder reaching up) fails to compile instead of waiting for a review.
#
# A quoted include is looked for beside the including file before any include folder, so
# "../core/kinds.h" would still get through, and a library's headers in the system's folders
# (<SDL2/SDL.h>, <openssl/evp.h>) are in every target's sight. The include check closes both:
# every compile of the project runs through cmake/include_check.sh, which reads the compiler's
# list of the files the object read and fails the compile on a header of the house the target
# does not link, on one reached by a relative path, and on a library's header the target does
# not name with gorlax_uses.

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
  set(_entries "")
  foreach(entry ${ARGN})
    if(NOT EXISTS ${base}/${entry})
      message(FATAL_ERROR "${target}: ${base}/${entry} does not exist")
    endif()
    get_filename_component(_parent ${root}/${entry} DIRECTORY)
    file(MAKE_DIRECTORY ${_parent})
    file(CREATE_LINK ${base}/${entry} ${root}/${entry} SYMBOLIC)
    # What the folder holds, for the include check: a folder's own files, or a single file.
    file(REAL_PATH ${base}/${entry} _real)
    if(IS_DIRECTORY ${_real})
      string(APPEND _entries "dir ${_real}\n")
    else()
      string(APPEND _entries "file ${_real}\n")
    endif()
  endforeach()
  file(WRITE ${root}.entries.tmp "${_entries}")
  file(COPY_FILE ${root}.entries.tmp ${root}.entries ONLY_IF_DIFFERENT)
  file(REMOVE ${root}.entries.tmp)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# gorlax_uses(<target> <library>...): the libraries whose headers <target> may read: sdl,
# openssl, mbedtls, curl, json (nlohmann-json), gtest (with gmock), benchmark. A target that
# names none reads the C and C++ libraries of the system and the headers of what it links.
function(gorlax_uses target)
  set_property(TARGET ${target} APPEND PROPERTY GORLAX_LIBRARIES ${ARGN})
endfunction()

set(GORLAX_INCLUDE_CHECK ${CMAKE_CURRENT_LIST_DIR}/include_check.sh)
set(GORLAX_INCLUDE_RULES ${CMAKE_BINARY_DIR}/include_rules)

# gorlax_check_includes(<folder>): puts every compiled target of <folder> and the folders below
# it behind the include check. Called once, after every target is made.
function(gorlax_check_includes dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${_targets})
    get_target_property(_type ${t} TYPE)
    if(NOT _type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(_libraries ${t} GORLAX_LIBRARIES)
    if(NOT _libraries)
      set(_libraries "")
    endif()
    set(_rules "target ${t}\ntop ${CMAKE_SOURCE_DIR}\nroot ${CMAKE_SOURCE_DIR}\nroot ${CMAKE_BINARY_DIR}\n")
    foreach(_library ${_libraries})
      string(APPEND _rules "library ${_library}\n")
    endforeach()
    file(GENERATE OUTPUT ${GORLAX_INCLUDE_RULES}/${t}.txt CONTENT
         "${_rules}include $<JOIN:$<TARGET_PROPERTY:${t},INCLUDE_DIRECTORIES>,\ninclude >\n")
    # Whatever launcher the build was given (ccache) still runs, inside the check. The libraries
    # are on the command line, so that naming another recompiles the target.
    list(JOIN _libraries "," _named)
    set(_check sh ${GORLAX_INCLUDE_CHECK} ${GORLAX_INCLUDE_RULES}/${t}.txt uses:${_named})
    get_target_property(_launcher ${t} CXX_COMPILER_LAUNCHER)
    if(_launcher)
      list(APPEND _check ${_launcher})
    endif()
    set_target_properties(${t} PROPERTIES CXX_COMPILER_LAUNCHER "${_check}")
  endforeach()
  get_property(_folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_folder ${_folders})
    gorlax_check_includes(${_folder})
  endforeach()
endfunction()
