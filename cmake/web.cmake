# The browser build's two programs, from the same game and application targets as the desktop:
#   page/  index.html, gorlax.js, gorlax.wasm, gorlax.data (the packed assets), the font, the
#          icons, the web app manifest and the service worker: the game in a web page, an
#          app a phone installs and plays offline;
#   node/  gorlax.js and gorlax.wasm: gorlax --headless under Node.js, for the same-game checks.

# The browser's platform layer: system services, settings in IndexedDB, the backend by fetch.
file(GLOB GORLAX_WEB_SOURCES CONFIGURE_DEPENDS src/runtime/web/*.cpp)
list(FILTER GORLAX_WEB_SOURCES EXCLUDE REGEX "/packed_assets\\.cpp$")
add_library(gorlax_web STATIC ${GORLAX_WEB_SOURCES})
gorlax_include_root(gorlax_web PUBLIC ${GORLAX_SRC} runtime/web)
target_compile_options(gorlax_web PRIVATE ${_warnings} -Wno-gnu-zero-variadic-macro-arguments
                       -Wno-dollar-in-identifier-extension)
target_link_libraries(gorlax_web PUBLIC gorlax_runtime gorlax_host gorlax_sdl
                      PRIVATE nlohmann_json::nlohmann_json)
gorlax_uses(gorlax_web sdl json)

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
gorlax_uses(gorlax_page sdl)
# Linked beside the page: the page's folder holds only finished files (below).
set_target_properties(gorlax_page PROPERTIES OUTPUT_NAME gorlax SUFFIX ".js"
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/page-linked
                      GORLAX_WEBGL_ONLY ON)
# The font is not among the packed assets: the intro draws no text, so the page fetches it
# after what the first frame needs (app/web/loader.js) and places it at /assets/fonts.
set(_page_js src/runtime/web/browser_page.js src/runtime/web/web_audio.js)
# The page's memory, measured (tests/web/phone_bench.js): the heap grows to 21.6 MB by the time
# the sound bank is rendered and 20 s have been played (the bank and the art kept packed), with
# a stack of 256 KB under which every browser test passes with -sSTACK_OVERFLOW_CHECK=2. The
# stack gets four times that, and the memory starts at the size that holds the game, so it
# never has to grow in play (it still may, should it need to).
target_link_options(gorlax_page PRIVATE ${_web_common} -sENVIRONMENT=web
  -sINITIAL_MEMORY=25165824 -sTOTAL_STACK=1048576
  "SHELL:-s EXPORTED_FUNCTIONS=[_main,_gorlax_state_json,_gorlax_memory_json,_gorlax_open_audio,_http_fetch_done,_gorlax_enter_name,_gorlax_close_screen,_gorlax_page_hidden]"
  "SHELL:-s EXPORTED_RUNTIME_METHODS=[ccall,FS]"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/src/runtime/web/browser_page.js"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/src/runtime/web/web_audio.js"
  "SHELL:--post-js ${CMAKE_SOURCE_DIR}/app/web/page_hooks.js"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets")
list(TRANSFORM _page_js PREPEND ${CMAKE_SOURCE_DIR}/)
set_property(TARGET gorlax_page APPEND PROPERTY LINK_DEPENDS
  ${_page_js} ${CMAKE_SOURCE_DIR}/app/web/page_hooks.js ${GORLAX_ASSET_FILES})

# The icons the web app manifest names, drawn from the game's art by gorlax_icons under Node.js.
add_executable(gorlax_icons_node tools/icons.cpp)
target_compile_options(gorlax_icons_node PRIVATE ${_warnings})
target_link_libraries(gorlax_icons_node PRIVATE gorlax_app SDL2::SDL2 SDL2_image::SDL2_image)
gorlax_uses(gorlax_icons_node sdl)
set_target_properties(gorlax_icons_node PROPERTIES OUTPUT_NAME icons SUFFIX ".js"
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
target_link_options(gorlax_icons_node PRIVATE ${_web_common} -sENVIRONMENT=node -sNODERAWFS=1
                    -sEXIT_RUNTIME=1 "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/app/web/node_pre.js")

# Beside the script: the font, the icons, the manifest, and the page and its service worker,
# stamped with the digests of this build's files (app/web/stamp.js) once the script is
# shortened (app/web/minify.js, Debian's node-terser), each with a Brotli and a gzip copy for
# the server to send as they are.
find_program(GORLAX_NODE NAMES node nodejs REQUIRED)
set(_page ${CMAKE_BINARY_DIR}/page)
set(_icons ${_page}/icon-192.png ${_page}/icon-512.png ${_page}/icon-maskable-512.png)
add_custom_command(
  OUTPUT ${_icons}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_page}
  COMMAND ${GORLAX_NODE} $<TARGET_FILE:gorlax_icons_node> --web ${_page}
  DEPENDS gorlax_icons_node ${GORLAX_ASSET_FILES}
  COMMENT "Drawing the page's icons"
  VERBATIM)
# The linked script with its local names shortened, and the wasm and the assets beside it.
set(_linked $<TARGET_FILE_DIR:gorlax_page>)
set(_built ${_page}/gorlax.js ${_page}/gorlax.wasm ${_page}/gorlax.data)
add_custom_command(
  OUTPUT ${_built}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_page}
  COMMAND ${CMAKE_COMMAND} -E copy ${_linked}/gorlax.wasm ${_linked}/gorlax.data ${_page}
  COMMAND ${GORLAX_NODE} ${CMAKE_SOURCE_DIR}/app/web/minify.js $<TARGET_FILE:gorlax_page>
          ${_page}/gorlax.js
  DEPENDS gorlax_page $<TARGET_FILE:gorlax_page> ${CMAKE_SOURCE_DIR}/app/web/minify.js
  COMMENT "Shortening the page's script"
  VERBATIM)
set(_stamped ${_page}/index.html ${_page}/sw.js ${_page}/manifest.webmanifest)
set(_compressed "")
foreach(_f index.html sw.js manifest.webmanifest gorlax.js gorlax.wasm gorlax.data font.otf)
  list(APPEND _compressed ${_page}/${_f}.br ${_page}/${_f}.gz)
endforeach()
set(_templates index.html loader.js sw.js manifest.webmanifest stamp.js)
list(TRANSFORM _templates PREPEND ${CMAKE_SOURCE_DIR}/app/web/)
add_custom_command(
  OUTPUT ${_stamped}
  BYPRODUCTS ${_compressed}
  COMMAND ${CMAKE_COMMAND} -E copy ${GORLAX_FONT} ${_page}/font.otf
  COMMAND ${GORLAX_NODE} ${CMAKE_SOURCE_DIR}/app/web/stamp.js ${CMAKE_SOURCE_DIR}/app/web ${_page}
  DEPENDS ${_built} ${_icons} ${_templates} ${GORLAX_FONT}
  COMMENT "Stamping the page with its files' digests"
  VERBATIM)
add_custom_target(gorlax_page_files ALL DEPENDS ${_stamped})

add_executable(gorlax_node app/main.cpp)
target_compile_options(gorlax_node PRIVATE ${_warnings})
# Headless only, with screenshots (SDL's software renderer) and without a backend client.
target_compile_definitions(gorlax_node PRIVATE GORLAX_HAS_WINDOW=0 GORLAX_HAS_SCREENSHOTS=1
                           GORLAX_HAS_PARSE_CLIENT=0 "GORLAX_BUILD_NAME=\"gorlax for Node.js\"")
target_link_libraries(gorlax_node PRIVATE gorlax_app gorlax_sdl)
gorlax_uses(gorlax_node sdl)
set_target_properties(gorlax_node PROPERTIES OUTPUT_NAME gorlax SUFFIX ".js"
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/node)
target_link_options(gorlax_node PRIVATE ${_web_common} -sENVIRONMENT=node -sNODERAWFS=1
                    -sEXIT_RUNTIME=1 "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/app/web/node_pre.js")
set_property(TARGET gorlax_node APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/app/web/node_pre.js)
