#!/usr/bin/env bash
# Readings typed in and not saved survive a termination signal: the program,
# running in a terminal (inside tmux), is sent SIGTERM at the report after a
# measurement entry; it leaves a recovery file in the data directory, names it
# on standard error, and the file loads to the same report.
# Usage: recovery_signal_test.sh PROGRAM SOURCE_DIR
set -euo pipefail
export LC_ALL=C
program="$(realpath "$1")"
source_dir="$2"
clock="2026-12-24 18:30:00"

if ! command -v tmux > /dev/null; then
  echo "skipped: tmux is not installed"
  exit 0
fi

work="$(mktemp -d)"
socket="$work/tmux.socket"
tmx() { tmux -S "$socket" "$@"; }
trap 'tmx kill-server 2> /dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/run" "$work/data"
cp "$source_dir/tests/data/shell_sample.dat" "$work/data/SAMPLE.DAT"
printf '"%s"\r\n' "$work/data" > "$work/run/pfad.txt"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
wait_for() {
  for _ in $(seq 100); do
    if tmx capture-pane -p -t lumaret | grep -Eq -- "$1"; then return 0; fi
    sleep 0.1
  done
  fail "never showed /$1/"
  tmx capture-pane -p -t lumaret | sed 's/^/    | /'
  return 1
}

cat > "$work/runner.sh" << RUNNER
cd "$work/run"
sh -c 'echo \$\$ > "$work/pid"; exec "$program" --display terminal --clock "$clock" 2> "$work/stderr"'
echo \$? > "$work/status"
RUNNER
tmx -f /dev/null new-session -d -s lumaret -x 100 -y 35 \
  "env -i PATH=/usr/bin:/bin TERM=screen LANG=C.UTF-8 HOME=$work sh '$work/runner.sh'; sleep 30"
wait_for 'Lumaret 7\.42'
tmx send-keys -t lumaret ' '
wait_for 'neuen Pfad eingeben'
tmx send-keys -t lumaret Enter
wait_for 'Menü 1'
# Load SAMPLE, then new readings of 1 mm and 2 mm for its two zones, then the report.
tmx send-keys -t lumaret 1 SAMPLE Enter
wait_for 'Menü 1'
tmx send-keys -t lumaret 6 2 1 Enter 1 Enter 1 Enter 1 Enter 2 Enter
wait_for 'Menü 2'
tmx send-keys -t lumaret 1
wait_for 'Testbericht'
kill -TERM "$(cat "$work/pid")"
for _ in $(seq 100); do [[ -s "$work/status" ]] && break; sleep 0.1; done
[[ -s "$work/status" ]] || fail "the program did not end"

recovered=("$work"/data/gerettet-*.dat)
if [[ ${#recovered[@]} -ne 1 || ! -f "${recovered[0]}" ]]; then
  fail "no single recovery file in the data directory: $(ls "$work/data")"
else
  echo "ok: recovery file $(basename "${recovered[0]}")"
  grep -q "gerettet-" "$work/stderr" || fail "standard error does not name it: $(cat "$work/stderr")"
  # The same readings entered headless and saved as REF give the file the
  # recovery file is: loaded, both give the same report, but for the file name.
  mkdir -p "$work/headless/data"
  cp "$work/data/SAMPLE.DAT" "$work/headless/data/"
  printf '"%s"\r\n' "$work/headless/data" > "$work/headless/pfad.txt"
  printf ' \n1SAMPLE\n621\n1\n1\n1\n2\n83REF\nqj' > "$work/headless/keys"
  (cd "$work/headless" && "$program" --display headless --keys keys --clock "$clock")
  "$program" bericht --roh --clock "$clock" "$work/headless/data/REF.dat" > "$work/saved-report"
  "$program" bericht --roh --clock "$clock" "${recovered[0]}" > "$work/recovered-report"
  if [[ -s "$work/saved-report" ]] &&
      diff <(grep -av '^File  :' "$work/saved-report") <(grep -av '^File  :' "$work/recovered-report") \
      > "$work/diff"; then
    echo "ok: the recovery file loads to the same report"
  else
    fail "the reports differ:"; cat "$work/diff"
  fi
fi
[ "$failures" -eq 0 ]
