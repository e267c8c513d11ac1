#!/usr/bin/env bash
# The window on Wayland, as a person there sees it: wobblejar under sway (its headless backend, two
# outputs, the pixman renderer, as a user of its own since sway refuses root), on the CPU path and on
# the GPU path, seen through grim's screenshots: the help text, then (with WOBBLEJAR_WAYLAND_KEYS=1)
# the picture after a key, then closing the window ends it with status 0.
#   wayland_e2e.sh WOBBLEJAR
set -u
wobblejar=$1
for tool in sway swaymsg grim wtype /usr/bin/python3; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is missing (tools/deps test installs it)"; exit 77; }
done
work=$(mktemp -d /tmp/wobblejar-wayland-XXXXXX)
chmod 755 "$work"
cp "$wobblejar" "$work/wobblejar" && chmod 755 "$work/wobblejar"
user=$(id -un)
if [ "$(id -u)" = 0 ]; then
  user=wobblejar-test
  id "$user" > /dev/null 2>&1 || useradd --system --user-group --no-create-home --shell /usr/sbin/nologin "$user" || exit 1
fi
# Run as that user: setpriv becomes the command, so that a background job's id is the command's own.
as_user=()
[ "$(id -u)" = 0 ] && as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups --)
runtime=$work/runtime
mkdir -m 700 "$runtime" && chown "$user" "$runtime" "$work"
printf 'output * bg #000000 solid_color\ndefault_border none\n' > "$work/sway.config"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
  wait 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
session=(env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$runtime" HOME="$work")

# Polls a condition every tenth of a second for up to $1 seconds.
within() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.1; done
}
socket() { ls "$runtime" 2> /dev/null | grep -E '^wayland-[0-9]+$' | head -1; }
has_socket() { [ -n "$(socket)" ]; }
# A sway of its own for each run, so that one run's window leaves nothing to the next.
start_sway() {
  rm -rf "${runtime:?}"/*
  "${as_user[@]}" "${session[@]}" WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$work/sway.config" > "$work/sway.log" 2>&1 &
  sway=$!
  pids+=($sway)
  within 20 has_socket || { echo "sway did not start:"; cat "$work/sway.log"; exit 1; }
  wayland=(XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$(socket)")
}

# What the first output shows: "help" (grey text on black), "picture" (16 colours or more that
# are not grey), or "other".
seen() {
  rm -f "$work/shot.png"
  "${as_user[@]}" env "${wayland[@]}" grim -o HEADLESS-1 "$work/shot.png" 2> /dev/null || { echo other; return; }
  /usr/bin/python3 - "$work/shot.png" << 'PY'
import sys
from PIL import Image
colours = set(Image.open(sys.argv[1]).convert("RGB").getdata())
coloured = [c for c in colours if not (c[0] == c[1] == c[2])]
lit_grey = [c for c in colours if c[0] == c[1] == c[2] and c[0] >= 0x80]
print("picture" if len(coloured) >= 16 else "help" if lit_grey else "other")
PY
}
shows() { [ "$(seen)" = "$1" ]; }

status=0
for renderer in software gpu; do
  start_sway
  "${as_user[@]}" env -u DISPLAY "${wayland[@]}" HOME="$work" WOBBLEJAR_OUTPUT=window WOBBLEJAR_RENDERER=$renderer \
    "$work/wobblejar" < /dev/null > "$work/out.txt" 2> "$work/err.txt" &
  program=$!
  pids+=($program)
  step() {  # what, condition...
    local what=$1; shift
    if ! within 20 "$@"; then
      echo "FAIL ($renderer): $what; the output shows $(seen)"; cat "$work/err.txt"; status=1; return 1
    fi
  }
  # Closed as a person closes it (sway's kill): the run ends as on Esc.
  close_window() { "${as_user[@]}" env "${wayland[@]}" swaymsg -s "$(ls "$runtime"/sway-ipc.*.sock)" kill > /dev/null; }
  if step "the help text" shows help; then
    # A key from wtype's virtual keyboard comes with a keymap of its own, and Debian 12's SDL, taking
    # that keymap while text input is on, now and then crashes inside libxkbcommon before the key
    # reaches the program. So the picture after a key is looked at only when asked for.
    if [ -n "${WOBBLEJAR_WAYLAND_KEYS-}" ]; then
      "${as_user[@]}" env "${wayland[@]}" wtype ' '
      step "the picture after a key" shows picture && close_window
    else
      close_window
    fi
  fi
  within 20 bash -c "! kill -0 $program 2> /dev/null"
  wait "$program"; code=$?
  [ $code -eq 0 ] || { echo "FAIL ($renderer): ended with status $code"; cat "$work/err.txt"; status=1; }
  kill "$sway"; wait "$sway" 2> /dev/null
done
[ $status -eq 0 ] && echo "the window draws on Wayland on both paths"
exit $status
