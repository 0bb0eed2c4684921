# The layer graph, written once: each kv_layer line names a library, the
# folder that holds its sources and the libraries it uses, lowest layer
# first. The folder's CMakeLists.txt links exactly these (kv_link_layer);
# libraries from outside the tree (libtinfo, ALSA, zlib) stay there.
# scripts/check-includes reads this file: a folder includes its own
# headers, the folders of the libraries it uses, the generated "version.h",
# and the headers named after SEES (read without linking the library);
# outside host/, of pc/ only the game's side of the machine (pc/pc.h,
# pc/keys.h, pc/escape.h, pc/score_store.h). It also holds the system
# headers to their layers, and checks that docs/HACKING.md's module map
# shows these same links.
#
# Each front-end links the host core and the machine, never another
# front-end; the VGA cells (host/vga) are no front-end, and any front-end may
# link them. Only host/term knows the terminal library and only
# host/speaker the audio library; only pc/ and host/ make POSIX file calls
# (the tables' files are host/files, which the programs' entries install).

# kv_layer(LIB DIR [USES LIB...] [SEES HEADER...]): records LIB's folder and
# the libraries it uses, as LIB_DIR and LIB_USES.
macro(kv_layer lib dir)
  cmake_parse_arguments(kv_layer_arg "" "" "USES;SEES" ${ARGN})
  set(${lib}_DIR ${dir})
  set(${lib}_USES ${kv_layer_arg_USES})
endmacro()

# kv_link_layer(LIB): links LIB with the libraries the graph says it uses.
function(kv_link_layer lib)
  target_link_libraries(${lib} PUBLIC ${${lib}_USES})
endfunction()

# ---- the machine and its front-ends
kv_layer(kv_pc pc)
kv_layer(kv_host host/core USES kv_pc)
kv_layer(kv_files host/files USES kv_pc)
kv_layer(kv_sim host/sim USES kv_host kv_pc)
kv_layer(kv_term host/term USES kv_host kv_pc)
kv_layer(kv_speaker_synth host/speaker USES kv_host kv_pc)
kv_layer(kv_speaker host/speaker USES kv_host kv_pc kv_speaker_synth)
kv_layer(kv_speaker_link host/speaker USES kv_host kv_pc)
# the VGA's text cells as pixels, for any front-end that shows pixels; built
# only where the console fonts are
kv_layer(kv_vga host/vga USES kv_pc)
kv_layer(kv_web host/web USES kv_host kv_pc kv_vga)
# ---- the game
kv_layer(kv_wait wait USES kv_pc)
kv_layer(kv_tui tui USES kv_wait kv_pc)
kv_layer(kv_sound sound USES kv_wait kv_pc)
kv_layer(kv_engine engine USES kv_pc)
kv_layer(kv_decor decor USES kv_tui kv_wait kv_pc)
kv_layer(kv_app app USES kv_decor kv_sound kv_engine kv_tui kv_wait kv_pc)
# ---- the icon drawing: the pictures, drawn in the VGA cells
kv_layer(kv_icon desktop USES kv_decor kv_vga SEES tui/tui_tc.h pc/machine.h)
