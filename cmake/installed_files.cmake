# The installed files that name install paths: the manual page (where the
# README is), the desktop entry (the program's full path) and the AppStream
# metainfo (with its releases from CHANGELOG). Run by cmake --install (install(SCRIPT)), so the paths follow
# the prefix given there (--prefix) as well as the configured one; DESTDIR
# is honoured by file(INSTALL). Expects KV_SOURCE_DIR, KV_BINARY_DIR,
# KV_APP_ID, KV_VERSION and the GNUInstallDirs folders KV_MANDIR,
# KV_DOCDIR, KV_DATAROOTDIR (relative to the prefix, or absolute).

# out = dir under the prefix, unless dir is absolute.
function(kv_full out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# out = path as one argument of a desktop entry's Exec line: quoted when it
# holds a character the entry reserves, then escaped as the entry's
# strings are; % doubled, as field codes use it.
function(kv_desktop_exec out path)
  if(path MATCHES "\n")
    message(FATAL_ERROR "the install path of kvirbel holds a newline: ${path}")
  endif()
  set(arg "${path}")
  if(arg MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
    string(REPLACE "\\" "\\\\" arg "${arg}")
    string(REPLACE "\"" "\\\"" arg "${arg}")
    string(REPLACE "`" "\\`" arg "${arg}")
    string(REPLACE "$" "\\$" arg "${arg}")
    set(arg "\"${arg}\"")
    string(REPLACE "\\" "\\\\" arg "${arg}")
  endif()
  string(REPLACE "%" "%%" arg "${arg}")
  set(${out} "${arg}" PARENT_SCOPE)
endfunction()

include("${KV_SOURCE_DIR}/cmake/changelog.cmake")
kv_changelog_releases(KV_RELEASES kv_newest "${KV_SOURCE_DIR}/CHANGELOG")

kv_full(kv_mandir "${KV_MANDIR}")
kv_full(kv_datadir "${KV_DATAROOTDIR}")
kv_full(KV_DOC_DIR "${KV_DOCDIR}")
kv_desktop_exec(KV_DESKTOP_EXEC "${CMAKE_INSTALL_PREFIX}/games/kvirbel")
# The terminal window the entry opens closes with the game: --hold keeps
# what the game has to say after it readable until Enter.
string(APPEND KV_DESKTOP_EXEC " --hold")
set(PROJECT_VERSION "${KV_VERSION}")
set(KV_APP_ID "${KV_APP_ID}")

# A folder of this install's own, since installs into several DESTDIRs may
# run at once.
string(RANDOM LENGTH 8 kv_random)
string(SHA1 kv_run "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}|${kv_random}")
set(out "${KV_BINARY_DIR}/installed/${kv_run}")
configure_file("${KV_SOURCE_DIR}/man/kvirbel.6.in" "${out}/kvirbel.6" @ONLY)
configure_file("${KV_SOURCE_DIR}/desktop/kvirbel.desktop.in" "${out}/${KV_APP_ID}.desktop" @ONLY)
configure_file("${KV_SOURCE_DIR}/desktop/kvirbel.metainfo.xml.in"
               "${out}/${KV_APP_ID}.metainfo.xml" @ONLY)
file(INSTALL DESTINATION "${kv_mandir}/man6" TYPE FILE FILES "${out}/kvirbel.6")
file(INSTALL DESTINATION "${kv_datadir}/applications" TYPE FILE FILES "${out}/${KV_APP_ID}.desktop")
file(INSTALL DESTINATION "${kv_datadir}/metainfo" TYPE FILE FILES "${out}/${KV_APP_ID}.metainfo.xml")
file(REMOVE_RECURSE "${out}")
