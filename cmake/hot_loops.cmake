# wj_compile_hot_loops(SOURCE...): the named sources of the calling folder at -O3 in the optimised builds
# (Release, RelWithDebInfo); a Debug build keeps them at -O0 with the rest, so that a debugger can follow them.
# Included by the native build and by the page's build for WebAssembly alike.
function(wj_compile_hot_loops)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS $<$<CONFIG:Release,RelWithDebInfo>:-O3>)
endfunction()
