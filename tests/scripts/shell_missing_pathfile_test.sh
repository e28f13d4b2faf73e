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
(cd "$work" && LANG=de_DE.UTF-8 LC_ALL= LANGUAGE= "$program" --display headless --keys "$work/keys" --screens "$work/screens" \
   --printer "$work/printer" 2> "$work/stderr") || status=$?

failures=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
check "exit status 1 (was $status)" '[ "$status" -eq 1 ]'
check "standard error names the missing file" 'grep -q "Datei nicht gefunden" "$work/stderr"'
check "the last screen shows the report" 'grep -q "Datei nicht gefunden" "$(ls "$work"/screens/*.txt | tail -n 1)"'
check "the title screen came first" 'grep -q "Lumaret 7.42" "$work/screens/0001.txt"'
# The report says where pfad.txt was looked for and what it must hold, on the
# screen and on standard error, in the locale's language.
advice="pfad.txt fehlt in $work - die erste Zeile nennt das Datenverzeichnis"
check "standard error says what to do" 'grep -qF "$advice" "$work/stderr"'
check "so does the screen" 'tr -d "\n" < "$(ls "$work"/screens/*.txt | tail -n 1)" | grep -qF "$advice"'
# A data directory that does not exist, in English under another locale.
printf '"%s/fehlt"\r\n' "$work" > "$work/pfad.txt"
printf 'x\n' > "$work/keys"
status=0
(cd "$work" && LANG=C LC_ALL= LANGUAGE= "$program" --display headless --keys "$work/keys" \
   --printer "$work/printer" 2> "$work/stderr") || status=$?
check "a missing data directory: exit status 1 (was $status)" '[ "$status" -eq 1 ]'
check "its report names the directory" 'grep -qF "Pfad nicht gefunden (Fehler 76) $work/fehlt" "$work/stderr"'
check "and says where pfad.txt is" 'grep -qF "the data directory $work/fehlt cannot be opened - name one that exists in the first line of pfad.txt in $work" "$work/stderr"'

echo "$((9 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
