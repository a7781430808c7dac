# cmake -DCXX=<compiler> -DINCLUDES=<dir|dir...> -DPROBE=<probe.cc> -DALLOWED=<header>
#       -DFORBIDDEN=<header> -P check.cmake
# Fails unless the probe compiles with ALLOWED alone and fails, on FORBIDDEN, with it added.
string(REPLACE "|" ";" _dirs "${INCLUDES}")
set(_flags -std=c++20 -fsyntax-only)
foreach(_d ${_dirs})
  list(APPEND _flags -I${_d})
endforeach()

execute_process(COMMAND ${CXX} ${_flags} "-DGX_ALLOWED=\"${ALLOWED}\"" ${PROBE}
                RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${ALLOWED} does not compile with the target's include folders (${INCLUDES}):\n${_err}")
endif()

execute_process(COMMAND ${CXX} ${_flags} "-DGX_ALLOWED=\"${ALLOWED}\"" "-DGX_FORBIDDEN=\"${FORBIDDEN}\""
                        ${PROBE}
                RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(_rc EQUAL 0)
  message(FATAL_ERROR "${FORBIDDEN} compiles with the target's include folders (${INCLUDES}): the boundary is open")
endif()
# GCC: "<header>: No such file or directory"; Clang: "'<header>' file not found".
string(FIND "${_err}" "${FORBIDDEN}: No such file" _gcc)
string(FIND "${_err}" "'${FORBIDDEN}' file not found" _clang)
if(_gcc EQUAL -1 AND _clang EQUAL -1)
  message(FATAL_ERROR "including ${FORBIDDEN} failed, but not because it is out of sight:\n${_err}")
endif()
message(STATUS "${FORBIDDEN} is out of sight, as it must be")
