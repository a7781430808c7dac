# cmake -DLAUNCHER=<a|target's|launcher> -DCXX=<compiler> -DINCLUDES=<dir|dir...> -DTOP=<source tree>
#       -DWORK=<empty folder> -DFOLDER=<folder of the source tree> -DALLOWED=<header>
#       -DHOLE=<include text> -DEXPECT=<part&&part...> -P hole.cmake
# Compiles a probe posing as a file of FOLDER through the target's own compiler launcher (the
# include check) with the target's include folders, the way the build compiles that folder's
# sources: with ALLOWED alone it must pass; with `#include HOLE` added it must fail, and fail
# because the include check refuses it (its message holds every part of EXPECT), not because
# the compiler could not find the header.
string(REPLACE "|" ";" _launcher "${LAUNCHER}")
list(FILTER _launcher EXCLUDE REGEX "^$")
string(REPLACE "|" ";" _dirs "${INCLUDES}")

# FOLDER and everything beside it are links into the source tree, so a relative include finds
# what it would find from a real file of FOLDER.
file(REMOVE_RECURSE ${WORK})
get_filename_component(_parent ${FOLDER} DIRECTORY)
file(GLOB _beside LIST_DIRECTORIES true RELATIVE ${TOP}/${_parent} ${TOP}/${_parent}/*)
foreach(_name ${_beside})
  if(NOT "${_parent}/${_name}" STREQUAL "${FOLDER}" AND NOT "${_name}" STREQUAL "${FOLDER}")
    file(MAKE_DIRECTORY ${WORK}/${_parent})
    file(CREATE_LINK ${TOP}/${_parent}/${_name} ${WORK}/${_parent}/${_name} SYMBOLIC)
  endif()
endforeach()
file(GLOB _inside LIST_DIRECTORIES true RELATIVE ${TOP}/${FOLDER} ${TOP}/${FOLDER}/*)
file(MAKE_DIRECTORY ${WORK}/${FOLDER})
foreach(_name ${_inside})
  file(CREATE_LINK ${TOP}/${FOLDER}/${_name} ${WORK}/${FOLDER}/${_name} SYMBOLIC)
endforeach()
# Stand-ins for the libraries' headers, found only where the library is not installed (a build
# without the window has no SDL or libcurl headers at all): the check judges the path.
foreach(_stub SDL2/SDL.h openssl/evp.h curl/curl.h mbedtls/gcm.h)
  file(WRITE ${WORK}/stand-ins/${_stub} "// stand-in for the include check's probe\n")
endforeach()

set(_probe ${WORK}/${FOLDER}/include_probe.cpp)
set(_flags -std=c++20 -fsyntax-only -idirafter ${WORK}/stand-ins)
foreach(_d ${_dirs})
  list(APPEND _flags -I${_d})
endforeach()

function(compile text result output)
  file(WRITE ${_probe} "${text}")
  execute_process(COMMAND ${_launcher} ${CXX} ${_flags} -MD -MT probe.o -MF ${WORK}/probe.d
                          -c ${_probe}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  set(${result} ${_rc} PARENT_SCOPE)
  set(${output} "${_out}${_err}" PARENT_SCOPE)
endfunction()

compile("#include \"${ALLOWED}\"\n" _rc _out)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "the probe of ${FOLDER} does not compile with ${ALLOWED} alone:\n${_out}")
endif()

compile("#include \"${ALLOWED}\"\n#include ${HOLE}\n" _rc _out)
if(_rc EQUAL 0)
  message(FATAL_ERROR "#include ${HOLE} in ${FOLDER} builds: the boundary has a hole")
endif()
string(REPLACE "&&" ";" _expected "error: reads &&${EXPECT}")
foreach(_part ${_expected})
  string(FIND "${_out}" "${_part}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "#include ${HOLE} in ${FOLDER} fails, but not as the include check "
                        "refuses it (no \"${_part}\"):\n${_out}")
  endif()
endforeach()
string(STRIP "${_out}" _out)
message(STATUS "#include ${HOLE} in ${FOLDER} is refused: ${_out}")
