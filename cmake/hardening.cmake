# The flags Debian 12 builds its packages with (dpkg-buildflags with hardening=+all): fortified libc calls,
# stack protectors, position-independent programs, and relocations resolved at start and then made read-only.
# None changes a computed value: the pictures are the same with them as without (the golden runs check it).
# _FORTIFY_SOURCE needs an optimised build, so a Debug build goes without it. Left out of the sanitizer and
# fuzzer builds, whose own instrumentation does the checking.
option(WOBBLEJAR_HARDEN "Build with Debian's hardening flags" ON)
if(WOBBLEJAR_HARDEN AND NOT WOBBLEJAR_SANITIZE AND NOT WOBBLEJAR_FUZZ)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
