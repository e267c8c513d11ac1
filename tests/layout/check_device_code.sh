#!/usr/bin/env bash
# Device code stays in its device's folder: no SDL, Xlib, termios, giflib, libspng or FFmpeg outside it
# (libspng in the recorder and the terminal, whose kitty images are PNGs), and no WebAssembly entry point
# outside shell/; nothing in field/ or output/ includes the display's devices; and the layers below the
# programs never include the shell, so dependencies point one way: shell -> devices -> display -> field,
# output.
set -u
cd "$1" || exit 2
status=0
check() {  # pattern, allowed folder, what it is
  local hits
  hits=$(grep -rlE "$1" --include='*.h' --include='*.cpp' shell display field output | grep -vE "^($2)/" || true)
  if [ -n "$hits" ]; then
    echo "$3 outside $2/:"; echo "$hits"; status=1
  fi
}
check '#include *[<"](SDL2?/|SDL\.h)' '(display/window|display/saver)' "SDL"
check '#include *<X11/' '(display/window|display/saver)' "Xlib"
check '#include *<(termios\.h|sys/ioctl\.h)>' display/terminal "terminal control"
check '#include *<gif_lib\.h>' display/recorder "giflib"
check '#include *<spng\.h>' 'display/recorder|display/terminal' "libspng"
check '#include *<lib(avcodec|avformat|avutil|swscale)/' display/recorder "FFmpeg's libraries"
check '__attribute__\(\(export_name' shell "WebAssembly entry points"
hits=$(grep -rlE '#include *"(display/(device|pacer)|display/(window|terminal|recorder|saver|browser)/)' field output || true)
if [ -n "$hits" ]; then echo "field/ or output/ reaches a device:"; echo "$hits"; status=1; fi
hits=$(grep -rlE '#include *"shell/' display field output || true)
if [ -n "$hits" ]; then echo "display/, field/ or output/ includes the shell:"; echo "$hits"; status=1; fi
[ $status -eq 0 ] && echo "device code stays in its folders"
exit $status
