# The browser build's two programs, from the same game and application targets as the desktop:
#   page/  index.html, gorlax.js, gorlax.wasm, gorlax.data (the packed assets) and the title
#          font: the game in a web page;
#   node/  gorlax.js and gorlax.wasm: gorlax --headless under Node.js, for the same-game checks.

# The browser's platform layer: system services, settings in IndexedDB, the backend by fetch.
file(GLOB GORLAX_WEB_SOURCES CONFIGURE_DEPENDS src/runtime/web/*.cpp)
list(FILTER GORLAX_WEB_SOURCES EXCLUDE REGEX "/(file_cipher_mbedtls|packed_assets)\\.cpp$")
add_library(gorlax_web STATIC ${GORLAX_WEB_SOURCES})
gorlax_include_root(gorlax_web PUBLIC ${GORLAX_SRC} runtime/web)
target_compile_options(gorlax_web PRIVATE ${_warnings} -Wno-gnu-zero-variadic-macro-arguments
                       -Wno-dollar-in-identifier-extension)
target_link_libraries(gorlax_web PUBLIC gorlax_runtime gorlax_host gorlax_sdl
                      PRIVATE nlohmann_json::nlohmann_json)

set(_web_common -sALLOW_MEMORY_GROWTH=1)

# The page's assets travel in a file of their own (gorlax.data), which the browser caches apart
# from the code; this library reads them where the desktop's has them compiled in. It comes
# first in the page's link, so its definitions are the ones taken.
add_library(gorlax_assets_packed STATIC src/runtime/web/packed_assets.cpp)
target_include_directories(gorlax_assets_packed PRIVATE ${GORLAX_INCLUDE_ROOTS}/gorlax_runtime)
target_compile_options(gorlax_assets_packed PRIVATE ${_warnings})

add_executable(gorlax_page app/web/main_browser.cpp)
target_compile_options(gorlax_page PRIVATE ${_warnings} -Wno-gnu-zero-variadic-macro-arguments
                       -Wno-dollar-in-identifier-extension)
target_link_libraries(gorlax_page PRIVATE gorlax_assets_packed gorlax_app gorlax_web)
set_target_properties(gorlax_page PROPERTIES OUTPUT_NAME gorlax SUFFIX ".js"
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/page)
target_link_options(gorlax_page PRIVATE ${_web_common} -sENVIRONMENT=web -lidbfs.js
  "SHELL:-s EXPORTED_FUNCTIONS=[_main,_gorlax_state_json,_http_fetch_done,_gorlax_enter_name,_gorlax_close_screen,_gorlax_page_hidden]"
  "SHELL:-s EXPORTED_RUNTIME_METHODS=[ccall]"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/src/runtime/web/browser_page.js"
  "SHELL:--post-js ${CMAKE_SOURCE_DIR}/app/web/page_hooks.js"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file ${GORLAX_FONT}@/assets/fonts/default.otf")
set_property(TARGET gorlax_page APPEND PROPERTY LINK_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/runtime/web/browser_page.js ${CMAKE_SOURCE_DIR}/app/web/page_hooks.js
  ${GORLAX_ASSET_FILES} ${GORLAX_FONT})
# The page and the font its title is set in sit beside the script.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/page/index.html ${CMAKE_BINARY_DIR}/page/font.otf
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/app/web/index.html
          ${CMAKE_BINARY_DIR}/page/index.html
  COMMAND ${CMAKE_COMMAND} -E copy ${GORLAX_FONT} ${CMAKE_BINARY_DIR}/page/font.otf
  DEPENDS ${CMAKE_SOURCE_DIR}/app/web/index.html ${GORLAX_FONT}
  VERBATIM)
add_custom_target(gorlax_page_files ALL
  DEPENDS ${CMAKE_BINARY_DIR}/page/index.html ${CMAKE_BINARY_DIR}/page/font.otf)

add_executable(gorlax_node app/main.cpp)
target_compile_options(gorlax_node PRIVATE ${_warnings})
target_compile_definitions(gorlax_node PRIVATE GORLAX_HEADLESS_ONLY=1)
target_link_libraries(gorlax_node PRIVATE gorlax_app)
set_target_properties(gorlax_node PROPERTIES OUTPUT_NAME gorlax SUFFIX ".js"
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/node)
target_link_options(gorlax_node PRIVATE ${_web_common} -sENVIRONMENT=node -sNODERAWFS=1
                    -sEXIT_RUNTIME=1 "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/app/web/node_pre.js")
set_property(TARGET gorlax_node APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/app/web/node_pre.js)
