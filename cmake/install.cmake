# Installation layout of a terminal game: the program in <prefix>/games
# (installed with its target), the manual page in section 6, the README
# with its pictures as the package's documentation, and what a desktop
# shows: the desktop entry, the icons in the hicolor theme and the AppStream
# metainfo, all named after the application ID. Prefix and DESTDIR come
# from cmake --install as usual; the files that name install paths are
# filled in then (cmake/installed_files.cmake).
include(GNUInstallDirs)

# The application ID, chosen once: the desktop entry, the icons and the
# metainfo are named after it.
set(KV_APP_ID org.kvirbel.kvirbel)

# The manual page of the build tree, for the tests: as installed under the
# configured prefix.
set(KV_DOC_DIR ${CMAKE_INSTALL_FULL_DOCDIR})
configure_file(${PROJECT_SOURCE_DIR}/man/kvirbel.6.in ${PROJECT_BINARY_DIR}/kvirbel.6 @ONLY)

install(CODE "
  set(KV_SOURCE_DIR [[${PROJECT_SOURCE_DIR}]])
  set(KV_BINARY_DIR [[${PROJECT_BINARY_DIR}]])
  set(KV_APP_ID [[${KV_APP_ID}]])
  set(KV_VERSION [[${PROJECT_VERSION}]])
  set(KV_MANDIR [[${CMAKE_INSTALL_MANDIR}]])
  set(KV_DOCDIR [[${CMAKE_INSTALL_DOCDIR}]])
  set(KV_DATAROOTDIR [[${CMAKE_INSTALL_DATAROOTDIR}]])")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/installed_files.cmake)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB kv_doc_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.png)
if(kv_doc_pictures)
  install(FILES ${kv_doc_pictures} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
endif()

# The icons, drawn from the game's own art (desktop/icons, one per size).
foreach(size 48 64 128 192 256 512)
  install(FILES ${PROJECT_SOURCE_DIR}/desktop/icons/${size}.png
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${KV_APP_ID}.png)
endforeach()
