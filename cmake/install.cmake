# Installation layout of a terminal game: the program in <prefix>/games
# (installed with its target), the manual page in section 6 and the README
# with its pictures as the package's documentation. Prefix and DESTDIR
# come from cmake --install as usual.
include(GNUInstallDirs)

# The manual page names the project's version: it is configured from its
# template into the build tree.
configure_file(${PROJECT_SOURCE_DIR}/man/kvirbel.6.in ${PROJECT_BINARY_DIR}/kvirbel.6 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kvirbel.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

file(GLOB kv_doc_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.png)
if(kv_doc_pictures)
  install(FILES ${kv_doc_pictures} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
endif()
