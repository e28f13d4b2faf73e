#!/usr/bin/env bash
# The window on a virtual X server. Keys typed into the window reach the main
# menu and open the test report; the window then shows exactly the pixels of
# the headless dump of the same keys, at scale 1 and, after a resize, at scale 2
# with black borders. F12 saves that screen as a PNG beside the data files and
# does not reach the program; SIGTERM ends the program as in the terminal: the
# window closed, files and printer closed, then the end by that signal (143).
# Usage: window_xvfb_test.sh PROGRAM SOURCE_DIR
set -euo pipefail
program=$(realpath "$1")
source_dir=$2

if ! command -v Xvfb >/dev/null; then
  echo "skipped: Xvfb is not installed (scripts/setup installs it)"
  exit 0
fi
for tool in xdotool import compare identify convert; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (scripts/setup installs it)"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

clock="2026-12-24 18:30:00"
mkdir -p "$work/daten"
cp "$source_dir/tests/data/report_6zones.dat" "$work/daten/test.dat"
printf '"%s"\r\n' "$work/daten" > "$work/pfad.txt"

# The same keys twice: title screen (blank), directory prompt (Enter), load
# "test" from the main menu, evaluation menu, report.
printf ' \n1test\n61' > "$work/keys"
type_keys() {
  xdotool type --delay 30 ' '
  xdotool key Return
  xdotool type --delay 30 '1test'
  xdotool key Return
  xdotool type --delay 30 '61'
}

failures=0
passed=0
check() {
  if eval "$2"; then echo "ok: $1"; passed=$((passed + 1)); else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
finish() {
  echo "$passed passed, $failures failed"
  exit $((failures > 0))
}

# The headless run: its last dump shows the report, where the key script ends.
status=0
(cd "$work" && "$program" --display headless --keys "$work/keys" --screens "$work/screens" \
   --clock "$clock" --printer "$work/printer" 2> "$work/headless.stderr") || status=$?
check "headless run ends with the key script (status 3, was $status)" '[ "$status" -eq 3 ]'
expected=$(ls "$work"/screens/*.png 2>/dev/null | tail -n 1) || true
check "the headless dump shows the report" \
  'grep -q "Testbericht" "${expected%.png}.txt"'

# A virtual display on a free number, which the server chooses itself.
Xvfb -displayfd 3 -screen 0 1400x1100x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAILED: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY
echo "virtual display $DISPLAY"

(cd "$work" && exec env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$program" --display window \
   --scale 1 --clock "$clock" --printer "$work/printer" > "$work/window.stdout" 2> "$work/window.stderr") &
program_pid=$!

window=$(timeout 20 xdotool search --sync --name '^Lumaret 7\.42$' | head -n 1) || true
check "a window titled \"Lumaret 7.42\" opens" '[ -n "$window" ]'
[ -n "$window" ] || { cat "$work/window.stderr"; finish; }
xdotool windowmove --sync "$window" 0 0
xdotool windowfocus --sync "$window"
type_keys

# Screenshots of the window until it shows what the headless run showed.
screenshot() { import -window "$window" "$1"; }
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
difference="not compared"
for _ in $(seq 40); do
  screenshot "$work/window.png"
  difference=$(differing "$expected" "$work/window.png")
  [ "$difference" = "0" ] && break
  sleep 0.25
done
size=$(identify -format '%wx%h' "$work/window.png")
echo "compared the window ($size) with the headless dump $(basename "$expected"): $difference pixels differ"
check "the window is 640 x 480 at scale 1 (was $size)" '[ "$size" = "640x480" ]'
check "the window shows the headless dump's pixels" '[ "$difference" = "0" ]'

# F12: a picture of the screen in the data directory, and the report stays.
xdotool key F12
saved=""
for _ in $(seq 40); do
  saved=$(ls "$work"/daten/bildschirm-*.png 2>/dev/null | head -n 1) || true
  [ -n "$saved" ] && break
  sleep 0.25
done
check "F12 saves bildschirm-YYYYMMDD-hhmmss.png in the data directory" \
  '[[ "$(basename "$saved")" =~ ^bildschirm-[0-9]{8}-[0-9]{6}\.png$ ]]'
if [ -n "$saved" ]; then
  difference=$(differing "$expected" "$saved")
  echo "compared the saved picture with the headless dump: $difference pixels differ"
  check "the saved picture holds the screen's pixels" '[ "$difference" = "0" ]'
fi
sleep 0.5
screenshot "$work/after-f12.png"
difference=$(differing "$expected" "$work/after-f12.png")
check "F12 does not reach the program (the report stays; $difference pixels differ)" \
  '[ "$difference" = "0" ]'

# Resized to 1300 x 1000: scale 2, centred, with black borders around it.
xdotool windowsize --sync "$window" 1300 1000
for _ in $(seq 40); do
  screenshot "$work/resized.png"
  convert "$work/resized.png" -crop 1280x960+10+20 +repage -sample 50% "$work/resized-half.png"
  difference=$(differing "$expected" "$work/resized-half.png")
  [ "$difference" = "0" ] && break
  sleep 0.25
done
size=$(identify -format '%wx%h' "$work/resized.png")
echo "compared the resized window ($size), every second pixel, with the dump: $difference pixels differ"
check "after the resize the window shows the dump at scale 2" '[ "$difference" = "0" ]'
borders=$(convert "$work/resized.png" -fill black -draw "rectangle 10,20 1289,979" \
          -format '%[fx:maxima]' info:)
check "the borders are black (brightest border value $borders)" '[ "$borders" = "0" ]'
convert "$work/resized.png" -crop 1280x960+10+20 +repage "$work/resized-inner.png"
convert "$work/resized-half.png" -sample 200% "$work/resized-doubled.png"
difference=$(differing "$work/resized-doubled.png" "$work/resized-inner.png")
check "every surface pixel is a 2 x 2 square (nearest neighbour; $difference differ)" \
  '[ "$difference" = "0" ]'

# SIGTERM: the program ends the ordinary way, then by the signal.
kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=""
check "SIGTERM ends the program by that signal (status 143, was $status)" '[ "$status" -eq 143 ]'
[ "$failures" -eq 0 ] || { echo "--- standard error of the window run"; cat "$work/window.stderr"; }

# The X server dies under the window while readings are typed and unsaved:
# the loss of the display ends the program as a hang-up, after the test is
# kept in a recovery file.
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3> "$work/display2" 2>> "$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display2" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display2")"
cp "$source_dir/tests/data/shell_sample.dat" "$work/daten/SAMPLE.DAT"
printf ' \n1SAMPLE\n621\n1\n1\n1\n2\n' > "$work/unsaved-keys"
(cd "$work" && exec env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$program" --display window \
   --keys "$work/unsaved-keys" --screens "$work/lost" --clock "$clock" 2> "$work/lost.stderr") &
program_pid=$!
for _ in $(seq 100); do [ -e "$work/lost/0012.txt" ] && break; sleep 0.1; done
sleep 0.3
kill "$xvfb_pid"
xvfb_pid=""
status=0
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program_pid" 2>/dev/null; then
  check "the program ends when the X server dies" false
  kill -KILL "$program_pid"
fi
wait "$program_pid" || status=$?
program_pid=""
check "the loss of the display ends the program as a hang-up (status 129, was $status)" '[ "$status" -eq 129 ]'
recovered=$(ls "$work"/daten/gerettet-*.dat 2>/dev/null | head -n 1) || true
check "the unsaved test is in a recovery file" '[ -n "$recovered" ] && [ -e "${recovered%.dat}.ein" ]'
check "standard error names it" 'grep -q "gerettet-" "$work/lost.stderr"'
[ "$failures" -eq 0 ] || { echo "--- standard error of the run that lost its display"; cat "$work/lost.stderr"; }
finish
