# Cross-compiling the core and the page's device to WebAssembly (wasm32-wasi) with Debian's clang-14,
# wasi-libc and libc++ for wasm32: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake -S web -B ...
# Every tool is named here, from Debian's LLVM 14 packages (tools/deps web installs them): clang-14,
# llvm-14's archiver and ranlib, lld-14's wasm-ld. The host's GNU ar writes an archive index that
# wasm-ld cannot read ("archive has no index").
# CMake has no platform file for WASI; Generic (no operating system) is what it is to CMake.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)

# The tools by name, with their full paths in the cache.
set(wasm_tools AR llvm-ar-14 RANLIB llvm-ranlib-14 LINKER wasm-ld-14)
while(wasm_tools)
  list(POP_FRONT wasm_tools variable name)
  unset(wasm_tool)
  find_program(wasm_tool ${name} NO_CACHE)
  if(NOT wasm_tool)
    message(FATAL_ERROR "${name} not found: the page is built with Debian's LLVM 14 (tools/deps web installs it)")
  endif()
  set(CMAKE_${variable} ${wasm_tool} CACHE FILEPATH "${name} for wasm32-wasi" FORCE)
endwhile()
# The archive rules name the archiver and ranlib themselves. A build folder keeps the archiver it found
# at its first configure in its compiler files (CMakeFiles/<version>/), which outrank the cache: one
# configured before llvm-14 was installed would go on with the host's ar. The rules are read on every
# configure, so such a folder takes these tools the next time, and its archives are made again.
foreach(language C CXX)
  set(CMAKE_${language}_ARCHIVE_CREATE "${CMAKE_AR} qc <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${language}_ARCHIVE_APPEND "${CMAKE_AR} q <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${language}_ARCHIVE_FINISH "${CMAKE_RANLIB} <TARGET>")
endforeach()

# Debian's clang finds the sysroot (/usr/include/wasm32-wasi, /usr/lib/wasm32-wasi) by itself.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The compiler checks link a program; a library is enough to know the compiler works.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
