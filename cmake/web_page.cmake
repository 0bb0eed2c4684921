# Joins the browser page's parts (host/web/page/*.js) into the one script
# the page loads, page.js: the parts in the order given, inside one
# function, so that they share its scope and only what they set on window
# is global. One file keeps the page to one request before the program's
# own, works where the page is opened as a file (to say that it cannot run
# there), and is one entry of the service worker's list.
#
#   cmake -DOUT=web/page.js "-DPARTS=common.js;notice.js;..." -DDIR=host/web/page
#         -DKEY_COUNT=24 -P web_page.cmake
#
# writes OUT, with KEY_COUNT, the number of the program's keys, as the
# parts' constant PROGRAM_KEYS.
string(REPLACE ";" ", " listed "${PARTS}")
set(text "// Kvirbel's page script, joined at build time from the parts in\n// host/web/page/: ${listed}.\n'use strict';\n\n(function () {\n")
string(APPEND text "\n// The rows of the program's key table (app/keys.cpp), counted at build time.\nconst PROGRAM_KEYS = ${KEY_COUNT};\n")
foreach(part ${PARTS})
  file(READ ${DIR}/${part} body)
  string(APPEND text "\n// ---- ${part}\n\n${body}")
endforeach()
string(APPEND text "})();\n")
file(WRITE ${OUT} "${text}")
