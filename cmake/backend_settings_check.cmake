# The backend's build settings, checked at configure time: each key empty or 40 letters and
# digits, the address empty or one the game accepts at start. Included by build_settings.cmake;
# the tests also run it alone (cmake -DGORLAX_BACKEND_URL=... -P this file).

foreach(_name BACKEND_APP_ID BACKEND_JS_KEY BACKEND_REST_KEY)
  string(LENGTH "${GORLAX_${_name}}" _got)
  if(NOT "${GORLAX_${_name}}" STREQUAL "" AND (NOT "${GORLAX_${_name}}" MATCHES "^[0-9A-Za-z]+$" OR NOT _got EQUAL 40))
    message(FATAL_ERROR "GORLAX_${_name} must be empty or 40 letters and digits")
  endif()
endforeach()

# The REST key travels with every request, so in clear text only to this machine.
if(NOT "${GORLAX_BACKEND_URL}" STREQUAL "")
  set(_port "(:([0-9]+))?")
  set(_path "(/[A-Za-z0-9._~%/-]*)?$")
  set(_bad_url FALSE)
  if("${GORLAX_BACKEND_URL}" MATCHES "^[Hh][Tt][Tt][Pp][Ss]://([A-Za-z0-9][A-Za-z0-9.-]*|\\[[0-9A-Fa-f:.]+\\])${_port}${_path}")
    set(_port_number "${CMAKE_MATCH_3}")
  elseif("${GORLAX_BACKEND_URL}" MATCHES "^[Hh][Tt][Tt][Pp]://(127\\.0\\.0\\.1|[Ll][Oo][Cc][Aa][Ll][Hh][Oo][Ss][Tt]|\\[::1\\])${_port}${_path}")
    set(_port_number "${CMAKE_MATCH_3}")
  else()
    set(_bad_url TRUE)
  endif()
  if(NOT _bad_url AND NOT "${_port_number}" STREQUAL "")
    if(_port_number LESS 1 OR _port_number GREATER 65535)
      set(_bad_url TRUE)
    endif()
  endif()
  if(_bad_url)
    message(FATAL_ERROR "GORLAX_BACKEND_URL must be empty or an https:// address (http:// only to 127.0.0.1, [::1] or localhost; a port from 1 to 65535; no user, query or fragment)")
  endif()
endif()
