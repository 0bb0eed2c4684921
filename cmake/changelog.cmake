# CHANGELOG, the project's list of releases, as the AppStream metainfo's
# <releases>: each "Kvirbel VERSION (YYYY-MM-DD)" heading is a release of
# that version and day, its "  * " items (continued on lines indented by
# four spaces) the release's description. scripts/deb makes the Debian
# changelog from the same file.

# out = text with the characters XML reserves as entities.
function(kv_xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Appends the release being read (version, date, items) to xml, if any.
macro(kv_close_release)
  if(NOT "${version}" STREQUAL "")
    string(APPEND xml "    <release version=\"${version}\" date=\"${date}\">\n")
    string(APPEND xml "      <description>\n        <ul>\n")
    foreach(item IN LISTS items)
      string(REPLACE "<kv-semicolon>" ";" item "${item}")
      string(APPEND xml "          <li>${item}</li>\n")
    endforeach()
    string(APPEND xml "        </ul>\n      </description>\n    </release>\n")
  endif()
endmacro()

# out = the <releases> element of the changelog file, indented for the
# metainfo; newest = the newest release's version. A line that is neither a
# heading, an item nor blank is an error.
function(kv_changelog_releases out newest file)
  file(STRINGS "${file}" lines ENCODING UTF-8)
  set(xml "")
  set(version "")
  set(first "")
  set(items "")
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    # Escaped for XML as read; ';' held as a mark until written, since a
    # CMake list cannot hold it.
    kv_xml_escape(line "${line}")
    string(REPLACE ";" "<kv-semicolon>" line "${line}")
    if(line MATCHES "^Kvirbel ([0-9][0-9.]*) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
      kv_close_release()
      set(version "${CMAKE_MATCH_1}")
      set(date "${CMAKE_MATCH_2}")
      set(items "")
      if(first STREQUAL "")
        set(first "${version}")
      endif()
    elseif(line MATCHES "^  \\* (.+)$" AND NOT version STREQUAL "")
      list(APPEND items "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^    ([^ ].*)$" AND items)
      list(POP_BACK items last)
      list(APPEND items "${last} ${CMAKE_MATCH_1}")
    elseif(NOT line MATCHES "^[ \t]*$")
      message(FATAL_ERROR "${file}:${n}: not a release heading or an item: ${line}")
    endif()
  endforeach()
  kv_close_release()
  set(${out} "  <releases>\n${xml}  </releases>" PARENT_SCOPE)
  set(${newest} "${first}" PARENT_SCOPE)
endfunction()
