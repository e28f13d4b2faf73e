#!/usr/bin/env bash
# Without a pfad.txt in the start directory the program ends at the first
# start with the fatal error report "Datei nicht gefunden" (exit status 1).
# Usage: shell_missing_pathfile_test.sh PROGRAM SOURCE_DIR
set -euo pipefail
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'x\n' > "$work/keys"

status=0
(cd "$work" && "$program" --display headless --keys "$work/keys" --screens "$work/screens" \
   --printer "$work/printer" 2> "$work/stderr") || status=$?

failures=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
check "exit status 1 (was $status)" '[ "$status" -eq 1 ]'
check "standard error names the missing file" 'grep -q "Datei nicht gefunden" "$work/stderr"'
check "the last screen shows the report" 'grep -q "Datei nicht gefunden" "$(ls "$work"/screens/*.txt | tail -n 1)"'
check "the title screen came first" 'grep -q "Lumaret 7.42" "$work/screens/0001.txt"'

echo "$((4 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
