# Cross-compiling the core and the page's device to WebAssembly (wasm32-wasi) with Debian's clang-14,
# wasi-libc and libc++ for wasm32: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake -S web -B ...
# CMake has no platform file for WASI; Generic (no operating system) is what it is to CMake.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# Debian's clang finds the sysroot (/usr/include/wasm32-wasi, /usr/lib/wasm32-wasi) by itself.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The compiler checks link a program; a library is enough to know the compiler works.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
