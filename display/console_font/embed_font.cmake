# cmake -DFONT=<font.psf.gz> -DOUT=<file.cpp> -P embed_font.cmake
# Decompresses a 16-line PSF console font and writes it out as a C++ byte array.
execute_process(COMMAND gzip -dc "${FONT}" OUTPUT_FILE "${OUT}.psf" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot decompress the console font ${FONT}")
endif()
file(READ "${OUT}.psf" hex HEX)
file(REMOVE "${OUT}.psf")
# A PSF1 font starts 36 04 <mode> <lines>; the text screen is drawn in 8 x 16 cells.
string(SUBSTRING "${hex}" 0 4 magic)
string(SUBSTRING "${hex}" 6 2 lines)
if(NOT magic STREQUAL "3604" OR NOT lines STREQUAL "10")
  message(FATAL_ERROR "${FONT} is not a 16-line PSF1 console font")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}" "// Generated from ${FONT}; do not edit.\n#include <cstddef>\n#include <cstdint>\n\nnamespace wj {\n"
     "extern const std::uint8_t console_font_psf[];\nextern const std::size_t console_font_psf_size;\n"
     "const std::uint8_t console_font_psf[] = {\n${bytes}\n};\n"
     "const std::size_t console_font_psf_size = sizeof console_font_psf;\n}  // namespace wj\n")
