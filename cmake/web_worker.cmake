# Writes the browser edition's service worker (host/web/sw.js.in) for the
# files of one build: each file's SHA-256 and the build's version, made of
# them all, so that any change to any file makes another worker.
#
#   cmake -DDIR=WEB_DIR -DFILES="index.html;page.js;..." -DTEMPLATE=sw.js.in -P web_worker.cmake
#
# writes DIR/sw.js; its bytes change only when a file does (its time
# stamp always, so that the build sees it made).
set(entries "")
set(all "")
foreach(name ${FILES})
  file(SHA256 ${DIR}/${name} hash)
  string(APPEND entries "  '${name}': '${hash}',\n")
  string(APPEND all "${name} ${hash}\n")
endforeach()
string(SHA256 build "${all}")
string(SUBSTRING ${build} 0 16 KV_WEB_BUILD)
string(REGEX REPLACE ",\n$" "" KV_WEB_FILES "${entries}")
configure_file(${TEMPLATE} ${DIR}/sw.js @ONLY)
file(TOUCH_NOCREATE ${DIR}/sw.js)
