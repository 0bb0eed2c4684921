# kv_vga_font(OUT_VAR): the VGA text font as the table host/vga/font.h
# declares, made at build time from the console fonts (console-setup-linux)
# by the font step (host/vga/font_tool.cpp), a program of the build machine
# built with its own compiler and zlib, so that it runs under Emscripten
# builds too. Sets OUT_VAR to the generated source, which the VGA cells
# library (host/vga) holds.
set(KV_FONT_DIR /usr/share/consolefonts CACHE PATH "Where the console fonts (console-setup-linux) are")
# The VGA font first; the second, of the same design, has the PC's
# dingbats that the first lacks.
set(kv_fonts Uni2-VGA16 FullGreek-VGA16)
set(kv_font_files)
foreach(font ${kv_fonts})
  list(APPEND kv_font_files ${KV_FONT_DIR}/${font}.psf.gz)
endforeach()

function(kv_vga_font out_var)
  find_program(KV_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
  set(src ${PROJECT_SOURCE_DIR}/host/vga/font_tool.cpp)
  set(tool ${CMAKE_CURRENT_BINARY_DIR}/font_tool)
  add_custom_command(OUTPUT ${tool}
    COMMAND ${KV_HOST_CXX} -std=c++20 -O2 -I${PROJECT_SOURCE_DIR}
            ${src} ${PROJECT_SOURCE_DIR}/pc/cp437.cpp -lz -o ${tool}
    DEPENDS ${src} ${PROJECT_SOURCE_DIR}/pc/cp437.cpp ${PROJECT_SOURCE_DIR}/pc/cp437.h
    COMMENT "Building the font step for the build machine")
  set(font_cpp ${CMAKE_CURRENT_BINARY_DIR}/vga_font.cpp)
  add_custom_command(OUTPUT ${font_cpp}
    COMMAND ${tool} ${font_cpp} ${kv_font_files}
    DEPENDS ${tool} ${kv_font_files}
    COMMENT "Converting the VGA font to the code page 437 glyph table")
  set(${out_var} ${font_cpp} PARENT_SCOPE)
endfunction()

# Whether the console fonts and zlib are there to make the table.
function(kv_vga_font_available out_var)
  find_package(ZLIB QUIET)
  set(ok ${ZLIB_FOUND})
  foreach(f ${kv_font_files})
    if(NOT EXISTS ${f})
      set(ok FALSE)
    endif()
  endforeach()
  set(${out_var} ${ok} PARENT_SCOPE)
endfunction()
