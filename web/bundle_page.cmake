# Writes the page as one file, so that it runs from the disk as well as from a server: the style
# sheet, the scripts (their imports and exports taken out, as one script) and the module's bytes in
# hex, written into index.html; and the service worker, its store named by the page's digest.
#   cmake -DSOURCE=<web dir> -DMODULE=<wobblejar.wasm> -DOUT=<dir> -P bundle_page.cmake
set(scripts wobblejar.js keys.js engine.js page.js entry.js)

set(script "")
foreach(name ${scripts})
  file(READ ${SOURCE}/${name} text)
  string(REGEX REPLACE "\nimport [^\n]*" "" text "${text}")
  string(REGEX REPLACE "\nexport " "\n" text "${text}")
  string(APPEND script "// ${name}\n${text}\n")
endforeach()
if(script MATCHES "</script")
  message(FATAL_ERROR "a script holds '</script', which would end the page's script early")
endif()

file(READ ${SOURCE}/page.css css)
file(READ ${MODULE} module_hex HEX)
file(READ ${SOURCE}/index.html page)
string(REPLACE "@PAGE_CSS@" "${css}" page "${page}")
string(REPLACE "@MODULE_HEX@" "${module_hex}" page "${page}")
string(REPLACE "@PAGE_SCRIPT@" "${script}" page "${page}")
file(WRITE ${OUT}/index.html "${page}")

string(MD5 digest "${page}")
file(READ ${SOURCE}/service-worker.js worker)
string(REPLACE "@PAGE_DIGEST@" "${digest}" worker "${worker}")
file(WRITE ${OUT}/service-worker.js "${worker}")
