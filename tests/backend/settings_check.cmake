# The configure step's check of the backend's build settings, case by case: each runs the check
# alone and must pass, or stop with a message that names the setting.
set(_check ${CMAKE_CURRENT_LIST_DIR}/../../cmake/backend_settings_check.cmake)
set(_key40 "Ab3dEf6hIj9lMn2pQr5tUv8xYz1bCd4fGh7jKl0n")
set(_cases
  "GORLAX_BACKEND_URL=|ok"
  "GORLAX_BACKEND_URL=https://api.example.org/parse|ok"
  "GORLAX_BACKEND_URL=https://[2001:db8::1]:8443|ok"
  "GORLAX_BACKEND_URL=http://127.0.0.1:1337|ok"
  "GORLAX_BACKEND_URL=http://localhost/parse|ok"
  "GORLAX_BACKEND_URL=http://[::1]:8080/|ok"
  "GORLAX_BACKEND_URL=http://api.example.org|GORLAX_BACKEND_URL"
  "GORLAX_BACKEND_URL=http://127.0.0.1.example.org|GORLAX_BACKEND_URL"
  "GORLAX_BACKEND_URL=https://user:pw@api.example.org|GORLAX_BACKEND_URL"
  "GORLAX_BACKEND_URL=https://api.example.org/?key=1|GORLAX_BACKEND_URL"
  "GORLAX_BACKEND_URL=https://api.example.org:70000|GORLAX_BACKEND_URL"
  "GORLAX_BACKEND_URL=api.example.org|GORLAX_BACKEND_URL"
  "GORLAX_BACKEND_REST_KEY=${_key40}|ok"
  "GORLAX_BACKEND_REST_KEY=short|GORLAX_BACKEND_REST_KEY"
  "GORLAX_BACKEND_APP_ID=${_key40}x|GORLAX_BACKEND_APP_ID"
  "GORLAX_BACKEND_JS_KEY=Ab3dEf6hIj9lMn2pQr5tUv8xYz1bCd4fGh7jKl0-|GORLAX_BACKEND_JS_KEY")
set(_failed 0)
foreach(_case ${_cases})
  string(REPLACE "|" ";" _parts "${_case}")
  list(GET _parts 0 _setting)
  list(GET _parts 1 _expect)
  execute_process(COMMAND ${CMAKE_COMMAND} "-D${_setting}" -P ${_check}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(_expect STREQUAL "ok")
    if(NOT _rc EQUAL 0)
      message(SEND_ERROR "${_setting}: refused, should pass: ${_err}")
      set(_failed 1)
    endif()
  elseif(_rc EQUAL 0 OR NOT _err MATCHES "${_expect} must be")
    message(SEND_ERROR "${_setting}: should stop naming ${_expect}; got ${_rc}: ${_err}")
    set(_failed 1)
  endif()
endforeach()
if(_failed)
  message(FATAL_ERROR "backend settings check failed")
endif()
