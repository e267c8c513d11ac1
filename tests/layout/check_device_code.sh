#!/usr/bin/env bash
# Device code stays in its device's folder: no SDL, Xlib, termios, giflib, libspng or FFmpeg outside it
# (libspng in the recorder, the terminal, whose kitty images are PNGs, and the window, for its icon), and
# no WebAssembly entry point outside shell/; nothing in field/ or output/ includes the display's devices or
# its shared pieces; a device includes no other device's folder (the window and the saver share
# display/desktop/, and every device may use the console font);
# and the layers below the programs never include the shell, so dependencies point one way:
# shell -> devices -> display -> field, output.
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
check '#include *[<"](SDL2?/|SDL\.h)' '(display/desktop|display/window|display/saver)' "SDL"
check '#include *<X11/' '(display/desktop|display/saver)' "Xlib"
check '#include *<(termios\.h|sys/ioctl\.h)>' display/terminal "terminal control"
check '#include *<gif_lib\.h>' display/recorder "giflib"
check '#include *<spng\.h>' 'display/recorder|display/terminal|display/window' "libspng"
check '#include *<lib(avcodec|avformat|avutil|swscale)/' display/recorder "FFmpeg's libraries"
check '__attribute__\(\(export_name' shell "WebAssembly entry points"
devices='window|terminal|recorder|saver|browser'
hits=$(grep -rlE "#include *\"(display/(device|pacer)|display/($devices|desktop|console_font)/)" field output || true)
if [ -n "$hits" ]; then echo "field/ or output/ reaches a device:"; echo "$hits"; status=1; fi
hits=$(grep -rnoE "#include *\"display/($devices)/" display --include='*.h' --include='*.cpp' |
  awk -F: '{ split($1, from, "/"); split($3, to, "/"); sub(/"$/, "", to[2]) }
           { if (from[2] != to[2]) print $1 " includes display/" to[2] "/" }' || true)
if [ -n "$hits" ]; then echo "a device reaches into another device's folder:"; echo "$hits"; status=1; fi
hits=$(grep -rlE '#include *"shell/' display field output || true)
if [ -n "$hits" ]; then echo "display/, field/ or output/ includes the shell:"; echo "$hits"; status=1; fi
[ $status -eq 0 ] && echo "device code stays in its folders"
exit $status
