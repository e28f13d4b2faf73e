#!/usr/bin/env bash
# The program with --display terminal inside tmux: the title screen, the main
# menu, a report and a diagram with the right characters and colours, c1
# stepped by the cursor keys, a terminal too small, and the terminal sane
# again after Q, after J, after SIGTERM, Ctrl-C, SIGHUP, SIGUSR1 and the other
# ending signals, a crash and a fatal error.
# Usage: terminal_tmux_test.sh PROGRAM SOURCE_DIR
set -euo pipefail
# The checks match UTF-8 text byte by byte.
export LC_ALL=C
# One braille character, U+2800 to U+28FF, as its UTF-8 bytes.
braille=$'\xe2[\xa0-\xa3][\x80-\xbf]'
program="$(realpath "$1")"
source_dir="$2"

if ! command -v tmux > /dev/null; then
  echo "skipped: tmux is not installed"
  exit 0
fi

work="$(mktemp -d)"
socket="$work/tmux.socket"
tmx() { tmux -S "$socket" "$@"; }
trap 'tmx kill-server 2> /dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$work/run" "$work/data"
cp "$source_dir/tests/data/graph_sample.dat" "$work/data/"
printf '"%s"\r\n' "$work/data" > "$work/run/pfad.txt"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Prints "ok: NAME" when no check failed since the count `since`.
ok_since() { if (( failures == $1 )); then echo "ok: $2"; fi; }

screen() { tmx capture-pane -p -t lumaret; }
# The pane is larger than 80 x 30, so the program's screen stands centred in
# it: 2 rows and 10 columns in. The background codes that tmux repeats at the
# start of every centred row are left out of the coloured capture.
# (Taken whole first: a filter that grep -q cuts short would fail the pipe.)
coloured() {
  local captured
  captured="$(tmx capture-pane -p -e -t lumaret)"
  printf '%s\n' "${captured//$'\e['4[09]m/}"
}

# Waits up to 10 s until the pane shows the extended regular expression.
wait_for() {
  local pattern="$1" what="$2"
  for _ in $(seq 100); do
    if screen | grep -Eq -- "$pattern"; then return 0; fi
    sleep 0.1
  done
  fail "$what: never showed /$pattern/"
  screen | sed 's/^/    | /'
  return 1
}

# The shell in the pane: a plain bash whose terminal settings are known.
tmx -f /dev/null new-session -d -s lumaret -x 100 -y 35 \
  "env -i PATH=/usr/bin:/bin TERM=screen LANG=C.UTF-8 HOME=$work HISTFILE=/dev/null bash --norc --noprofile"
tmx set-option -t lumaret escape-time 10 > /dev/null
sleep 0.3
tmx send-keys -t lumaret "PS1='$ '; cd '$work/run'; sh -c 'stty -g' > '$work/stty.before'" Enter
sleep 0.3

# Starts the program in the pane from a small runner, which keeps its exit
# status and the terminal settings afterwards; the runner outlives a Ctrl-C
# (its trap), where the interactive shell would drop the rest of its line.
cat > "$work/runner.sh" << EOF
trap : INT
sh -c 'echo \$\$ > "$work/pid"; exec "$program" --display terminal'
echo \$? > "$work/status"
stty -g > "$work/stty.after"
EOF
start_program() {
  rm -f "$work/status" "$work/stty.after" "$work/pid"
  tmx send-keys -t lumaret "clear; sh '$work/runner.sh'" Enter
  wait_for 'Lumaret 7\.42' "title screen"
}

# After the program has ended: its status, the terminal settings, the main screen.
check_restored() {
  local how="$1" expected_status="$2"
  for _ in $(seq 100); do [[ -s "$work/stty.after" ]] && break; sleep 0.1; done
  if [[ ! -s "$work/stty.after" ]]; then fail "$how: the program did not end"; return; fi
  local status; status="$(cat "$work/status")"
  [[ "$status" == "$expected_status" ]] || fail "$how: exit status $status, expected $expected_status"
  cmp -s "$work/stty.before" "$work/stty.after" || fail "$how: terminal settings not restored"
  [[ "$(tmx display-message -p -t lumaret '#{alternate_on}')" == 0 ]] ||
    fail "$how: still on the alternate screen"
  [[ "$(tmx display-message -p -t lumaret '#{cursor_flag}')" == 1 ]] || fail "$how: cursor hidden"
  [[ "$(tmx display-message -p -t lumaret '#{wrap_flag}')" == 1 ]] || fail "$how: autowrap off"
  echo "ok: terminal restored after $how"
}

# --- The title screen, the menus, a report and a diagram; J ends the program.
since=$failures
start_program
[[ "$(tmx display-message -p -t lumaret '#{alternate_on}')" == 1 ]] || fail "no alternate screen"
screen | grep -q 'Lumaret - freie Software zur Spiegelprüfung' || fail "title screen: umlaut"
# The title box in green (colour 2, ANSI 32).
grep -q $'\e\\[32m\\*\\*\\*\\*\\*\\*\\*\\*' <<< "$(coloured)" || fail "title screen: box not green"
ok_since "$since" "title screen"

tmx send-keys -t lumaret ' '
wait_for 'neuen Pfad eingeben' "directory prompt"
tmx send-keys -t lumaret Enter
since=$failures
wait_for 'Menü 1 +Lumaret 7\.42' "main menu" || true
# Keys in light green (colour 10, ANSI 92), entries in light blue (9, ANSI 94).
grep -q $'\e\\[92m(1)\e\\[[0-9]*m \e\\[94mDaten einlesen' <<< "$(coloured)" || fail "main menu: colours"
ok_since "$since" "main menu"

tmx send-keys -t lumaret 1 graph_sample Enter
wait_for 'Menü 1' "main menu after the load"
tmx send-keys -t lumaret 6
wait_for 'Menü 2 +Lumaret 7\.42' "evaluation menu"
screen | grep -q '(4) Längsaberration / Beugungsgrenze' || fail "evaluation menu: umlaut"

since=$failures
tmx send-keys -t lumaret 1
wait_for 'Testbericht' "report" && {
  screen | grep -q 'Ro        3\.42  \[µ\]' || fail "report: µ"
  screen | grep -Eq '^ {10}Längsaberration \[mm\] +0\.051 +0\.193 +0\.013 +-0\.107' ||
    fail "report: Längsaberration row"
  screen | grep -q 'Maximale Wellenfrontstörung   = 1 / 10.47' || fail "report: figure"
  ok_since "$since" "report"
}
tmx send-keys -t lumaret ' '
wait_for 'Menü 2' "evaluation menu after the report"

since=$failures
tmx send-keys -t lumaret 3
wait_for 'C1 verändern mit ↑↓' "focal intercept diagram" && {
  screen | grep -q 'Weiß: Beugungsgrenze Ro =  3.42 \[µ\]' || fail "diagram: ß and µ"
  screen | grep -q 'C= 6.871470111953529D-03' || fail "diagram: balanced c1"
  # The grid and the curves as braille dots: the frame's top edge, the curves.
  screen | sed -n 3p | grep -q '⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉' || fail "diagram: top edge of the grid (centred)"
  [[ "$(screen | grep -o "$braille" | wc -l)" -gt 400 ]] || fail "diagram: too few braille cells"
  grep -q $'\e\\[94m *Blau: Schnittweitendifferenz' <<< "$(coloured)" || fail "diagram: legend not light blue"
  # Green grid dots and light blue curve dots.
  grep -q $'\e\\[32m'"$braille" <<< "$(coloured)" || fail "diagram: no green grid"
  grep -q $'\e\\[94m'"$braille" <<< "$(coloured)" || fail "diagram: no light blue curve"
  ok_since "$since" "diagram"
}
since=$failures
curve_before="$(screen | sed -n '7,27p')"
tmx send-keys -t lumaret Up
wait_for 'C=-3.128529888046471D-03' "c1 stepped up by the cursor key" &&
  { [[ "$(screen | sed -n '7,27p')" != "$curve_before" ]] || fail "diagram: the curve did not move"; }
ok_since "$since" "c1 stepped by Up"

tmx send-keys -t lumaret Down
wait_for 'C= 6.871470111953529D-03' "c1 stepped back by the cursor key" && echo "ok: c1 stepped by Down"

# A terminal smaller than 80 × 30: a message, then the screen again.
tmx resize-window -t lumaret -x 70 -y 24
wait_for 'Terminal zu klein: 70 x 24' "too small message" && echo "ok: too small message"
# At 20 x 5 the message is broken between words and still whole.
tmx resize-window -t lumaret -x 20 -y 5
wait_for '^20 x 5, nötig sind' "too small message at 20 x 5" &&
  screen | grep -q '^80 x 30 Zeichen\.' && echo "ok: too small message readable at 20 x 5"
tmx resize-window -t lumaret -x 100 -y 35
wait_for 'C= 6.871470111953529D-03' "diagram back after the resize" && echo "ok: redrawn when large again"

tmx send-keys -t lumaret Escape
wait_for 'Menü 2' "evaluation menu after the diagram"
tmx send-keys -t lumaret q
sleep 0.5
tmx send-keys -t lumaret j
check_restored "J" 0

# --- Q at the title screen's key wait.
start_program
tmx send-keys -t lumaret Q
check_restored "Q" 0

# --- SIGTERM while the program waits for a key.
start_program
tmx send-keys -t lumaret ' '
wait_for 'neuen Pfad eingeben' "directory prompt before SIGTERM"
kill -TERM "$(cat "$work/pid")"
check_restored "SIGTERM" 143

# --- Ctrl-C (SIGINT from the terminal), SIGHUP, and a crash (SIGSEGV).
start_program
tmx send-keys -t lumaret C-c
check_restored "Ctrl-C" 130
start_program
kill -HUP "$(cat "$work/pid")"
check_restored "SIGHUP" 129
start_program
kill -SEGV "$(cat "$work/pid")"
check_restored "SIGSEGV" 139

# --- Every other signal whose default action ends a process ends the program
# as SIGTERM does: the terminal restored, the end by that signal.
for ending in USR1:138 USR2:140 ALRM:142 XCPU:152 PWR:158; do
  start_program
  kill -"${ending%%:*}" "$(cat "$work/pid")"
  check_restored "SIG${ending%%:*}" "${ending##*:}"
done

# --- A printer command's output and messages: not on the screen being drawn
# (standard error is this terminal), but in drucker.log beside the printer file.
printf 'echo NICHT-AUF-DEM-SCHIRM; echo MELDUNG >&2; cat > /dev/null\n' > "$work/printer.sh"
sed "s#--display terminal#--display terminal --printer \"|sh $work/printer.sh\"#" \
  "$work/runner.sh" > "$work/runner-printer.sh"
rm -f "$work/status" "$work/stty.after" "$work/pid" "$work/run/drucker.log"
tmx send-keys -t lumaret "clear; sh '$work/runner-printer.sh'" Enter
wait_for 'Lumaret 7\.42' "title screen before the printout"
tmx send-keys -t lumaret ' '
wait_for 'neuen Pfad eingeben' "directory prompt before the printout"
tmx send-keys -t lumaret Enter
wait_for 'Menü 1' "main menu before the printout"
tmx send-keys -t lumaret 1 graph_sample Enter
wait_for 'Menü 1' "main menu after the load"
tmx send-keys -t lumaret 6 9
wait_for 'Menü 2' "evaluation menu after the printout"
sleep 0.5
screen | grep -q 'NICHT-AUF-DEM-SCHIRM\|MELDUNG' && fail "the printer command wrote onto the screen"
grep -q 'NICHT-AUF-DEM-SCHIRM' "$work/run/drucker.log" 2> /dev/null && grep -q 'MELDUNG' "$work/run/drucker.log" &&
  echo "ok: the printer command's output in drucker.log, not on the screen" ||
  fail "the printer command's output is not in drucker.log"
tmx send-keys -t lumaret q
sleep 0.5
tmx send-keys -t lumaret j
check_restored "the printout" 0

# --- A fatal error before the main menu (no pfad.txt): the report, naming
# pfad.txt, stays on the screen until a key is pressed, and readable on the
# main screen after the terminal is restored.
mv "$work/run/pfad.txt" "$work/pfad.txt.away"
start_program
tmx send-keys -t lumaret ' '
wait_for 'pfad.txt' "the fatal error report" || true
sleep 0.3
[[ -s "$work/status" ]] && fail "the fatal error report did not wait for a key"
tmx send-keys -t lumaret ' '
check_restored "the fatal error report" 1
screen | grep -q 'Datei nicht gefunden' || fail "fatal error: the message is not on the screen"
mv "$work/pfad.txt.away" "$work/run/pfad.txt"

if (( failures > 0 )); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all terminal checks passed"
