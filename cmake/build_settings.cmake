# Included by the top-level CMakeLists.txt before any target.

# Build settings the game reads but never shows. They must stay the same for every build that
# reads the same settings files. Every id and key below is an EXAMPLE of the right form, made up
# for development: a release sets its own (-DNAME=value), and the ad units and leaderboards named
# here do not exist.
set(GORLAX_STORE_MIXIN "gX7r!kz" CACHE STRING "7-character mix-in of the settings store's per-entry cipher key (example value; set your own)")
set(GORLAX_STORE_FILE_KEY "5f1c9a0e7b3d42c8a6e1f09b4d7c2a58e3b6f1d0c9a7e5b3f2d1c0b9a8e7f6d5"
    CACHE STRING "AES-256 key of the settings file, 64 hexadecimal digits (example value; set your own)")
# The backend's values are empty unless a build names its own backend; the environment variables
# GORLAX_PARSE_URL, GORLAX_PARSE_APP_ID, GORLAX_PARSE_JS_KEY and GORLAX_PARSE_REST_KEY replace
# them at start.
set(GORLAX_BACKEND_APP_ID "" CACHE STRING "Backend application id, 40 letters and digits, or empty")
set(GORLAX_BACKEND_JS_KEY "" CACHE STRING "Backend browser key, 40 letters and digits, or empty")
set(GORLAX_BACKEND_REST_KEY "" CACHE STRING "Backend REST API key, 40 letters and digits, or empty")
set(GORLAX_BACKEND_URL "" CACHE STRING "Backend REST base address (https://...; http:// only to 127.0.0.1, [::1] or localhost); empty: records stay on the device")
set(GORLAX_AD_INTERSTITIAL_UNIT "ca-app-pub-4821937065182734/6203918457" CACHE STRING "Mobile ads interstitial unit id, 38 characters (example value; set your own)")
set(GORLAX_AD_BANNER_UNIT "ca-app-pub-4821937065182734/3917264058" CACHE STRING "Mobile ads banner unit id, 38 characters (example value; set your own)")
set(GORLAX_IOS_AD_APP_ID "5e2b7c91d4a03f68b1e9c2d7" CACHE STRING "iOS interstitial app id, 24 lower-case hex digits (example value; set your own)")
set(GORLAX_IOS_AD_APP_SIGNATURE "9c41e07b2d8f5a36c1e94b07d2a58f3c6e1b9d04" CACHE STRING "iOS interstitial app signature, 40 lower-case hex digits (example value; set your own)")
set(GORLAX_LEADERBOARD_IOS "gorlax.scores" CACHE STRING "iOS leaderboard id, 13 characters (example value; set your own)")
set(GORLAX_LEADERBOARD_OTHER "CgkI7r2Ex9sVEAIQAQ" CACHE STRING "Leaderboard id on every other platform, 18 letters and digits (example value; set your own)")
set(GORLAX_MAKER_URL "https://studio.gorlax.example/" CACHE STRING "Maker's web page, the referrer of the share links")
set(GORLAX_GAME_URL "https://gorlax.example/play" CACHE STRING "Game's web page, the shared link")
set(GORLAX_FONT "/usr/share/fonts/opentype/dosis/Dosis-ExtraBold.otf" CACHE FILEPATH "The game's one font, packed into the build")

string(LENGTH "${GORLAX_STORE_MIXIN}" _mixin_len)
if(NOT _mixin_len EQUAL 7)
  message(FATAL_ERROR "GORLAX_STORE_MIXIN must be exactly 7 characters")
endif()
if(NOT GORLAX_STORE_FILE_KEY MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR "GORLAX_STORE_FILE_KEY must be 64 hexadecimal digits")
endif()
string(LENGTH "${GORLAX_STORE_FILE_KEY}" _key_len)
if(NOT _key_len EQUAL 64)
  message(FATAL_ERROR "GORLAX_STORE_FILE_KEY must be 64 hexadecimal digits")
endif()
foreach(_v IN ITEMS "AD_INTERSTITIAL_UNIT;^ca-app-pub-[0-9]+/[0-9]+$;38"
        "AD_BANNER_UNIT;^ca-app-pub-[0-9]+/[0-9]+$;38" "IOS_AD_APP_ID;^[0-9a-f]+$;24"
        "IOS_AD_APP_SIGNATURE;^[0-9a-f]+$;40" "LEADERBOARD_IOS;^[!-~]+$;13" "LEADERBOARD_OTHER;^[0-9A-Za-z]+$;18")
  list(GET _v 0 _name)
  list(GET _v 1 _form)
  list(GET _v 2 _len)
  string(LENGTH "${GORLAX_${_name}}" _got)
  if(NOT GORLAX_${_name} MATCHES "${_form}" OR NOT _got EQUAL _len)
    message(FATAL_ERROR "GORLAX_${_name} must be ${_len} characters matching ${_form}")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/backend_settings_check.cmake)
# The share links carry these inside a query, so they must not bring query parts of their own.
foreach(_name MAKER_URL GAME_URL)
  if(NOT GORLAX_${_name} MATCHES "^https://[A-Za-z0-9./_~-]+$")
    message(FATAL_ERROR "GORLAX_${_name} must be a plain https:// address (letters, digits, . / _ ~ -)")
  endif()
endforeach()
# Text is set in the window's renderer only: a build without the window packs no font.
if(GORLAX_WINDOW AND NOT EXISTS "${GORLAX_FONT}")
  message(FATAL_ERROR "Font ${GORLAX_FONT} not found; run ./scripts/setup")
endif()
