# What `cmake --install` puts where: the binary, the menu entry, the icons, the AppStream
# metainfo, the man page and the licences, in the standard places under the prefix.
include(GNUInstallDirs)

set(GORLAX_APP_ID "example.gorlax.Gorlax" CACHE STRING
    "Reverse-DNS application id of the menu entry and the metainfo (an example; a distributor sets its own)")
set(GORLAX_SCREENSHOTS_URL "https://gorlax.example/screens" CACHE STRING
    "Where the metainfo's screenshots (the PNGs of docs/screens) are published (an example)")
set(GORLAX_RELEASE_DATE "2026-12-24" CACHE STRING "Date of this version's release, YYYY-MM-DD")

set(_dist ${CMAKE_SOURCE_DIR}/dist/linux)
set(_out ${CMAKE_BINARY_DIR}/dist)
configure_file(${_dist}/gorlax.6.in ${_out}/gorlax.6 @ONLY)
install(TARGETS gorlax RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_out}/gorlax.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The menu entry, the icons and the software centre's entry are the window's, and so is the
# packed font's licence.
if(GORLAX_WINDOW)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE.Dosis DESTINATION ${CMAKE_INSTALL_DOCDIR})
  configure_file(${_dist}/gorlax.desktop.in ${_out}/${GORLAX_APP_ID}.desktop @ONLY)
  configure_file(${_dist}/gorlax.metainfo.xml.in ${_out}/${GORLAX_APP_ID}.metainfo.xml @ONLY)

  set(GORLAX_ICON_SIZES 16 22 24 32 48 64 128 256 512)
  set(_icons "")
  foreach(_size IN LISTS GORLAX_ICON_SIZES)
    list(APPEND _icons ${_out}/icons/${_size}.png)
  endforeach()
  list(APPEND _icons ${_out}/icons/gorlax.svg)
  add_custom_command(
    OUTPUT ${_icons}
    COMMAND gorlax_icons ${_out}/icons
    DEPENDS gorlax_icons ${GORLAX_ASSET_FILES}
    COMMENT "Drawing the icons")
  add_custom_target(gorlax_icon_files ALL DEPENDS ${_icons})

  install(FILES ${_out}/${GORLAX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${_out}/${GORLAX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(_size IN LISTS GORLAX_ICON_SIZES)
    install(FILES ${_out}/icons/${_size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
            RENAME ${GORLAX_APP_ID}.png)
  endforeach()
  install(FILES ${_out}/icons/gorlax.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${GORLAX_APP_ID}.svg)
endif()

if(GORLAX_TESTS)
  add_test(NAME install.files_in_place_and_valid
           COMMAND ${CMAKE_SOURCE_DIR}/dist/test/check-install ${CMAKE_BINARY_DIR} ${GORLAX_APP_ID}
                   $<IF:$<BOOL:${GORLAX_WINDOW}>,window,windowless>)
  # The Debian package's files against the tree; scripts/deb builds and installs the package,
  # which is the window's game.
  if(GORLAX_WINDOW)
    add_test(NAME install.debian_files_agree_with_the_tree
             COMMAND ${CMAKE_SOURCE_DIR}/dist/test/check-debian ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION})
  endif()
endif()
