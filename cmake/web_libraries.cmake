# The browser build's libraries: SDL2, SDL2_ttf, SDL2_image, FreeType and mbed TLS compiled for
# WebAssembly by scripts/web-deps into a prefix, under the names the desktop build links.
# Emscripten's own ports would download their sources; these are linked by full path instead,
# so nothing turns into a port (-lSDL2_ttf would).
set(GORLAX_WEB_PREFIX "${CMAKE_SOURCE_DIR}/build-web/prefix" CACHE PATH
    "Prefix holding the libraries scripts/web-deps built for the browser")
if(NOT EXISTS "${GORLAX_WEB_PREFIX}/.built")
  message(FATAL_ERROR "No browser libraries in ${GORLAX_WEB_PREFIX}; run scripts/web-deps")
endif()

function(gorlax_web_library name file)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${GORLAX_WEB_PREFIX}/lib/${file}")
endfunction()
gorlax_web_library(web::sdl2_lib libSDL2.a)
# SDL2 without its software renderer, and SDL2_image without its PNG writer, for a program that
# draws only through WebGL and saves no pictures (the page): a target with the property
# GORLAX_WEBGL_ONLY set links these instead.
gorlax_web_library(web::sdl2_page_lib libSDL2_page.a)
gorlax_web_library(web::sdl2_ttf_lib libSDL2_ttf.a)
gorlax_web_library(web::sdl2_image_lib libSDL2_image.a)
gorlax_web_library(web::sdl2_image_page_lib libSDL2_image_page.a)
gorlax_web_library(web::freetype libfreetype.a)
gorlax_web_library(gorlax::mbedcrypto libmbedcrypto.a)
set_target_properties(gorlax::mbedcrypto PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${GORLAX_WEB_PREFIX}/include")

add_library(SDL2::SDL2 INTERFACE IMPORTED GLOBAL)
target_include_directories(SDL2::SDL2 SYSTEM INTERFACE "${GORLAX_WEB_PREFIX}/include/SDL2")
target_link_libraries(SDL2::SDL2 INTERFACE
  $<IF:$<BOOL:$<TARGET_PROPERTY:GORLAX_WEBGL_ONLY>>,web::sdl2_page_lib,web::sdl2_lib>)
# SDL's audio resumes the page's audio context on the first tap, through these. Named in a file:
# the '$' in their names would not survive the shell.
file(WRITE ${CMAKE_BINARY_DIR}/sdl_library_funcs.txt "$autoResumeAudioContext\n$dynCall\n")
target_link_options(SDL2::SDL2 INTERFACE
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/sdl_library_funcs.txt")

add_library(Freetype::Freetype INTERFACE IMPORTED GLOBAL)
target_include_directories(Freetype::Freetype SYSTEM INTERFACE "${GORLAX_WEB_PREFIX}/include/freetype2")
target_link_libraries(Freetype::Freetype INTERFACE web::freetype)
add_library(SDL2_ttf::SDL2_ttf INTERFACE IMPORTED GLOBAL)
target_link_libraries(SDL2_ttf::SDL2_ttf INTERFACE web::sdl2_ttf_lib web::freetype SDL2::SDL2)
add_library(SDL2_image::SDL2_image INTERFACE IMPORTED GLOBAL)
target_link_libraries(SDL2_image::SDL2_image INTERFACE
  $<IF:$<BOOL:$<TARGET_PROPERTY:GORLAX_WEBGL_ONLY>>,web::sdl2_image_page_lib,web::sdl2_image_lib>
  SDL2::SDL2)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE
  "${GORLAX_WEB_PREFIX}/include/json")

# One thread: the page runs on the browser's main thread.
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)

# Every byte of the page's program is downloaded before its first frame, and the game's own
# code is nowhere near its frame budget: the browser build is optimised for size, across the
# whole program at link time.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(CMAKE_CXX_FLAGS_RELEASE "-Oz -DNDEBUG -flto")
endif()
