#!/usr/bin/env bash
# wobblejar in a real terminal: a detached tmux session of fixed size on a tmux server of its own.
# Looks at the pane as a person would (capture-pane), with deadlines on every wait, and checks
# that the terminal comes back exactly as it was after Esc, Ctrl-C, every signal of the device's
# table (print_signals) and a stop by Ctrl-Z or a signal, also when the terminal stops reading.
# Usage: terminal_e2e.sh path/to/wobblejar path/to/foreground_job path/to/print_signals path/to/wobblejar-saver
set -u
bin=$1
job=$2
signal_table=$("$3") || { echo "FAIL: print_signals"; exit 1; }
saver=$4
export LC_ALL=C.UTF-8
work=$(mktemp -d)
sock="wj-terminal-$$-$RANDOM"
failures=0
checks=0

tm() { tmux -L "$sock" -f /dev/null "$@"; }
server_pid=
inner() { tmux -L "$sock-inner" -f /dev/null "$@"; }
cleanup() {
  [[ -n $server_pid ]] && kill -s CONT "$server_pid" 2>/dev/null
  tm kill-server 2>/dev/null
  inner kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

pass() { checks=$((checks + 1)); }
fail() {
  checks=$((checks + 1))
  failures=$((failures + 1))
  echo "FAIL: $*"
}

# within SECONDS COMMAND...: polls the command until it succeeds (status 0) or the time is up (1).
within() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS >= deadline)) && return 1
    sleep 0.1
  done
}

# wait_for WHAT SECONDS COMMAND...: the same, as a check.
wait_for() {
  local what=$1
  shift
  within "$@" && pass || { fail "$what"; return 1; }
}

# The program runs under a shell that records stty before and after, its pid and its exit status.
cat >"$work/run.sh" <<RUN
stty -g > "\$1.before"
"$job" "\$1.pid" env WOBBLEJAR_OUTPUT=terminal COLORTERM=truecolor "$bin"
echo "exit=\$?"
stty -g > "\$1.after"
exec sleep 600
RUN

# Inside tmux the program draws half blocks by itself (no kitty or sixel passthrough unless asked),
# so the picture is measured in cells.
launch_session() {  # NAME [COLUMNS ROWS]
  tm new-session -d -s "$1" -x "${2:-100}" -y "${3:-40}" "sh $work/run.sh $work/$1"
}
picture_started() {  # NAME PICTURE_COLUMNS PICTURE_ROWS: help text shown, then a key starts the picture
  wait_for "$1: help text on the pane" 30 pane_has "$1" "Press a key to start..." || return 1
  # Each line of the help text from the first column: the program ends its lines itself.
  pane_text "$1" | grep -qxF "  -use ESC to exit." && pass || fail "$1: help lines"
  pane_text "$1" | grep -qxF "Press a key to start..." && pass || fail "$1: help's last line"
  tm send-keys -t "$1" x
  wait_for "$1: coloured half-block cells appear" 30 picture_has_size "$1" "$2" "$3"
}
start_session() {  # NAME
  launch_session "$1"
  picture_started "$1" 99 37
}

pane_text() { tm capture-pane -p -t "$1"; }
pane_colours() { tm capture-pane -N -e -p -t "$1"; }
pane_has() { pane_text "$1" | grep -qF -- "$2"; }
pane_flag() { tm display -p -t "$1" "#{$2}"; }
# For wait_for, which runs its command again on every try: the flag is read each time.
pane_flag_is() { [[ $(pane_flag "$1" "$2") == "$3" ]]; }
# Whether the process has stopped: the state after the command name in /proc/PID/stat is T.
is_stopped() { [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" = T ]; }
# Whether signal number $2 was ignored by whoever started process $1 (tmux leaves SIGTTIN so): an
# ignored signal stays ignored, so it neither stops nor ends the program.
is_ignored() {
  local mask
  mask=$(awk '/^SigIgn:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
  (( (16#$mask >> ($2 - 1)) & 1 ))
}
# Whether the process has stopped writing (its pty is full): what it wrote in all is the same
# after a quarter of a second.
writes_halted() {
  local before
  before=$(grep '^wchar:' "/proc/$1/io" 2>/dev/null) || return 1
  sleep 0.25
  [[ $(grep '^wchar:' "/proc/$1/io" 2>/dev/null) == "$before" ]]
}

# The picture in the pane: rows holding picture cells, picture cells in the widest row, and its
# indent. A picture cell is a block glyph (upper or lower half, full block) or any cell drawn with a
# background colour (a space shows one colour in both halves); the colours in force carry over
# from line to line as capture-pane writes them, and -N keeps the trailing spaces of a line.
picture_size() {
  pane_colours "$1" | perl -e '
    use utf8; binmode STDIN, ":encoding(UTF-8)";
    my ($rows, $widest, $left, $background) = (0, 0, 0, 0);
    while (my $line = <STDIN>) {
      chomp $line;
      my ($column, $first, $cells) = (0, -1, 0);
      while (length $line) {
        if ($line =~ s/^\e\[([0-9;]*)m//) {
          my @p = split /;/, $1, -1;
          @p = (0) unless @p;
          for (my $i = 0; $i < @p; $i++) {
            if ($p[$i] eq "48") { $background = 1; $i += ($p[$i + 1] // "") eq "2" ? 4 : 2 }
            elsif ($p[$i] eq "38") { $i += ($p[$i + 1] // "") eq "2" ? 4 : 2 }
            elsif ($p[$i] eq "49" || $p[$i] eq "0" || $p[$i] eq "") { $background = 0 }
          }
          next;
        }
        next if $line =~ s/^\e[^a-zA-Z]*[a-zA-Z]//;
        my $c = substr($line, 0, 1, "");
        if ($background || $c =~ /[\x{2580}\x{2584}\x{2588}]/) { $first = $column if $first < 0; $cells++ }
        $column++;
      }
      if ($cells > 0) { $rows++; $widest = $cells if $cells > $widest; $left = $first }
    }
    print "$rows $widest $left\n";'
}
picture_has_size() {
  local size
  size=$(picture_size "$1")
  [[ $(echo "$size" | cut -d' ' -f1,2) == "$3 $2" ]] || return 1
  pane_colours "$1" | grep -q '38;2;[0-9]*;[0-9]*;[0-9]*' && pane_colours "$1" | grep -q '48;2;'
}

# Distinct colours of the cells in the pane, one a line.
colours_of() { pane_colours "$1" | grep -o '[34]8;2;[0-9]*;[0-9]*;[0-9]*' | cut -d';' -f3- | sort -u; }

# How many of the colours now on the pane were among those in file $2.
colours_shared_with() { colours_of "$1" | comm -12 - "$2" | wc -l; }

# The title line stands below the help text, then the exit status.
ended_restored() {  # NAME STATUS
  wait_for "$1: the process ends" 20 pane_has "$1" "exit=" || return 1
  pane_has "$1" "exit=$2" && pass || fail "$1: exit status $(pane_text "$1" | grep -o 'exit=[0-9]*'), wanted $2"
  [[ $(pane_flag "$1" alternate_on) == 0 ]] && pass || fail "$1: still on the alternate screen"
  [[ $(pane_flag "$1" cursor_flag) == 1 ]] && pass || fail "$1: cursor still hidden"
  wait_for "$1: stty recorded after" 10 test -s "$work/$1.after" || return 1
  cmp -s "$work/$1.before" "$work/$1.after" && pass || fail "$1: stty -g differs after the end"
  local last_output
  last_output=$(pane_text "$1" | grep -v '^$' | tail -n 2 | head -n 1)
  if [[ $2 == 0 ]]; then
    [[ $last_output == "Wobblejar prototype, 5/99" ]] && pass || fail "$1: title line below, got '$last_output'"
    pane_text "$1" | grep -A1 -F "Press a key to start..." | tail -n 1 | grep -qF "Wobblejar prototype, 5/99" \
      && pass || fail "$1: title line not right below the help text"
  fi
}

# --- Esc: picture, resize, SPACE and p, then a clean end ----------------------------------------
if start_session main; then
  [[ $(pane_flag main alternate_on) == 1 ]] && pass || fail "main: picture not on the alternate screen"
  [[ $(pane_flag main cursor_flag) == 0 ]] && pass || fail "main: cursor shown over the picture"
  [[ $(picture_size main) == "37 99 0" ]] && pass || fail "main: picture $(picture_size main), wanted 37 rows of 99 from column 0"

  tm resize-window -t main -x 60 -y 20
  wait_for "main: picture refitted to 53 x 20" 20 picture_has_size main 53 20
  [[ $(picture_size main) == "20 53 3" ]] && pass || fail "main: refitted picture $(picture_size main), wanted 20 rows of 53 from column 3"

  # A new palette shows as colours not seen before; the animation alone keeps to the same ones.
  for _ in 1 2 3 4 5 6 7 8 9 10; do colours_of main; sleep 0.05; done | sort -u >"$work/palette0"
  palette_changed() {
    shared=$(colours_shared_with main "$work/palette0")
    total=$(colours_of main | wc -l)
    ((shared * 2 < total))
  }
  changed=no
  for _ in 1 2 3; do  # three tries: one random palette in 125 is the initial one again
    tm send-keys -t main p
    if within 3 palette_changed; then changed=yes; break; fi
  done
  [[ $changed == yes ]] && pass || fail "main: p left the colours as they were ($shared of $total seen before)"

  # Screen 4 draws 14 of the 70 blobs: far fewer lit cells than screen 0. Looked at soon after the
  # change, before many of the 14 are reborn enlarged (each lives 1.6 s or more), which would win
  # back some of the lit area.
  # A lit cell shows a colour clearly brighter than black (a component above 40; cells that fade to
  # black stay a shade above it within the tolerance): its background, or the foreground of its glyph.
  lit_cells() {
    pane_colours main | perl -e '
      use utf8; binmode STDIN, ":encoding(UTF-8)";
      my ($fg, $bg, $lit) = ("0;0;0", "0;0;0", 0);
      sub bright { my @c = split /;/, shift; return ($c[0] // 0) > 40 || ($c[1] // 0) > 40 || ($c[2] // 0) > 40 }
      while (my $line = <STDIN>) {
        while ($line =~ /\G(?:\e\[([0-9;]*)m|(.))/gs) {
          if (defined $1) {
            my @p = split /;/, $1, -1;
            @p = (0) unless @p;
            for (my $i = 0; $i < @p; $i++) {
              if ($p[$i] eq "38" || $p[$i] eq "48") {
                my $colour = join ";", @p[$i + 2 .. $i + 4];
                if ($p[$i] eq "38") { $fg = $colour } else { $bg = $colour }
                $i += 4;
              } elsif ($p[$i] eq "0" || $p[$i] eq "") { $fg = $bg = "0;0;0" }
            }
          } elsif ($2 ne "\n") {
            my $glyph = $2 =~ /[\x{2580}\x{2584}\x{2588}]/;
            $lit++ if bright($bg) || ($glyph && bright($fg));
          }
        }
      }
      print "$lit\n";'
  }
  before=0
  for _ in 1 2 3 4 5; do before=$((before + $(lit_cells))); sleep 0.1; done
  thinned() {
    after=$(lit_cells)
    ((after * 5 * 3 < before * 2))
  }
  tm send-keys -t main Space Space Space Space
  within 5 thinned && pass || fail "main: SPACE to screen 4 did not thin the picture ($before lit in five looks, $after in one after)"
  pane_has main "exit=" && fail "main: SPACE or p ended the program" || pass

  tm send-keys -t main Escape
  ended_restored main 0
fi

# --- Ctrl-C is a key in raw mode: it ends the program through the key table ---------------------
if start_session ctrl_c; then
  tm send-keys -t ctrl_c C-c
  ended_restored ctrl_c 0
fi

# --- Every signal of the device's table that ends the process, and crashes ----------------------
# All at once, each in a small pane of its own (a 40 x 15 picture).
ending=()
stopping=()
while read -r name number action; do
  if [[ $action == ends ]]; then ending+=("$name:$number"); else stopping+=("$name:$number"); fi
done <<<"$signal_table"
for entry in "${ending[@]}"; do launch_session "sig_${entry%%:*}" 40 15; done
for entry in "${ending[@]}"; do
  name="sig_${entry%%:*}"
  picture_started "$name" 40 15 || continue
  pid=$(cat "$work/$name.pid")
  if is_ignored "$pid" "${entry##*:}"; then
    echo "note: $name was ignored when the program started, so it stays ignored" | tee -a "$work/notes"
    tm send-keys -t "$name" Escape
  else
    kill -s "${entry%%:*}" "$pid"
  fi
done
for entry in "${ending[@]}"; do
  name="sig_${entry%%:*}"
  if grep -q "^note: $name " "$work/notes" 2>/dev/null; then ended_restored "$name" 0; else ended_restored "$name" $((128 + ${entry##*:})); fi
done

# --- Stopped and continued: the terminal is given back while stopped, then the picture returns ---
# By the suspend key, as a person stops a job, and by each stop signal of the table.
for entry in key "${stopping[@]}"; do
  way=${entry%%:*}
  name="stop_$way"
  start_session "$name" || continue
  pid=$(cat "$work/$name.pid")
  if [[ $way != key ]] && is_ignored "$pid" "${entry##*:}"; then
    echo "note: $name was ignored when the program started, so it stays ignored"
    tm send-keys -t "$name" Escape
    ended_restored "$name" 0
    continue
  fi
  if [[ $way == key ]]; then tm send-keys -t "$name" C-z; else kill -s "$way" "$pid"; fi
  wait_for "$name: main screen back while stopped" 10 pane_flag_is "$name" alternate_on 0
  # The modes are put back after the main screen and before the stop, so they are read once it
  # is reported stopped. As a shell does, continue it only then too: a SIGCONT sent before the
  # stop would be spent on nothing.
  wait_for "$name: process stopped" 10 is_stopped "$pid"
  stty -g <"$(tm display -p -t "$name" '#{pane_tty}')" >"$work/$name.stopped"
  cmp -s "$work/$name.before" "$work/$name.stopped" && pass || fail "$name: stty -g differs while stopped"
  kill -s CONT "$pid"
  wait_for "$name: picture back after continuing" 10 pane_flag_is "$name" alternate_on 1
  wait_for "$name: whole picture redrawn" 10 picture_has_size "$name" 99 37
  tm send-keys -t "$name" Escape
  ended_restored "$name" 0
done

# --- Stopped while the terminal reads nothing: the terminal is still given back ------------------
# The tmux server is paused, so the program fills the pane's pty with frames; the stop throws
# them away and leaves only the restore queued, so the program stops while nothing is read.
if start_session slow_stop; then
  pid=$(cat "$work/slow_stop.pid")
  server_pid=$(tm display -p '#{pid}')
  kill -s STOP "$server_pid"
  wait_for "slow_stop: the pty fills up" 20 writes_halted "$pid"
  kill -s TSTP "$pid"
  wait_for "slow_stop: stopped while nothing reads" 10 is_stopped "$pid"
  kill -s CONT "$server_pid"
  server_pid=
  wait_for "slow_stop: main screen back while stopped" 10 pane_flag_is slow_stop alternate_on 0
  wait_for "slow_stop: process stopped" 10 is_stopped "$pid"
  [[ $(pane_flag slow_stop cursor_flag) == 1 ]] && pass || fail "slow_stop: cursor hidden while stopped"
  kill -s CONT "$pid"
  wait_for "slow_stop: picture back after continuing" 10 pane_flag_is slow_stop alternate_on 1
  tm send-keys -t slow_stop Escape
  ended_restored slow_stop 0
fi

# --- Started in the background of an interactive shell: the shell's terminal stays its own ------
# `wobblejar &` stops before touching the terminal, so the shell's line editing and echo stay on;
# a second one started in the foreground meanwhile saves the shell's modes, not raw ones; kill %1
# ends the stopped one and the shell is left as it was.
cat >"$work/shell_rc" <<RC
PS1='ready> '
modes() { stty -a | grep -o -- '-\?icanon\|-\?echo\b\|intr = [^;]*' | tr '\n' ' '; echo; }
RC
tm new-session -d -s background -x 100 -y 40 \
  "env -u TMUX WOBBLEJAR_OUTPUT=terminal COLORTERM=truecolor bash --rcfile $work/shell_rc -i"
shell_modes_shown() { pane_text background | grep -qF "intr = ^C icanon echo"; }
if wait_for "background: the shell's prompt" 20 pane_has background "ready>"; then
  tm send-keys -t background "clear; $bin & sleep 1; modes; jobs" Enter
  stopped_untouched() { shell_modes_shown && pane_has background "Stopped"; }
  wait_for "background: the job stopped, the shell's modes untouched" 20 stopped_untouched
  tm send-keys -t background "clear; $bin" Enter
  wait_for "background: the second one in the foreground" 20 pane_has background "Press a key to start..."
  tm send-keys -t background x
  wait_for "background: its picture" 20 pane_flag_is background alternate_on 1
  tm send-keys -t background Escape
  wait_for "background: its title line" 20 pane_has background "Wobblejar prototype, 5/99"
  tm send-keys -t background "clear; kill %1; sleep 0.5; jobs; modes" Enter
  wait_for "background: kill %1 ends the stopped job" 20 pane_has background "Terminated"
  wait_for "background: the shell's modes after both" 20 shell_modes_shown
fi

# --- wobblejar-saver --terminal as tmux's lock-command ---------------------------------------------
# A tmux client inside a pane of the outer tmux, its server's lock-command the saver: locking the
# client runs the saver in the client's terminal (the pane); a key ends it and the session is back.
inner new-session -d -s locked -x 100 -y 40 "echo the-locked-session; exec sleep 600"
inner set -g lock-command "$saver --terminal --cycle 1"
tm new-session -d -s lock -x 100 -y 40 "env -u TMUX TERM=xterm-256color COLORTERM=truecolor tmux -L $sock-inner attach -t locked"
saver_running() { pgrep -f -- "$saver --terminal" > /dev/null; }
saver_ended() { ! saver_running; }
if wait_for "lock: the session in the client" 20 pane_has lock "the-locked-session"; then
  inner lock-client -t "$(inner list-clients -F '#{client_name}' | head -n 1)"
  wait_for "lock: the saver runs" 20 saver_running
  wait_for "lock: its picture on the alternate screen" 20 pane_flag_is lock alternate_on 1
  wait_for "lock: coloured half-block cells" 20 picture_has_size lock 99 37
  pane_has lock "Press a key" && fail "lock: help text shown" || pass
  tm send-keys -t lock a
  wait_for "lock: a key ends the saver" 20 saver_ended
  wait_for "lock: the session is back" 20 pane_has lock "the-locked-session"
  pane_has lock "Wobblejar prototype" && fail "lock: title line shown" || pass
fi

echo "$((checks - failures)) passed, $failures failed"
((failures == 0))
