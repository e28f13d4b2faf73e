#!/usr/bin/env bash
# Every sample test of daten/ loads and evaluates without an error, and saved
# again it gives back the same inputs. Usage: testdata_samples_test.sh PROGRAM SOURCE_DIR
set -euo pipefail
program="$(realpath "$1")"
source_dir="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The inputs of a data file: the header line and the inner edge, then of every
# zone the edge, the mean radius and the mean reading (lines 3 to 5 of its 13).
inputs() {
  awk 'NR <= 2 || (NR - 3) % 13 < 3' "$1"
}

samples=()
while read -r listed; do
  [[ "$listed" == *.dat ]] && samples+=("$source_dir/daten/$listed")
done < <(grep -v '^#' "$source_dir/daten/samples.txt")
if (( ${#samples[@]} < 3 )); then
  echo "FAIL: fewer than three sample tests in daten/"
  exit 1
fi

failures=0
for sample in "${samples[@]}"; do
  name="$(basename "$sample" .dat)"
  mkdir -p "$work/$name/run" "$work/$name/data" "$work/$name/screens"
  cp "$sample" "$work/$name/data/"
  printf '"%s"\r\n' "$work/$name/data" > "$work/$name/run/pfad.txt"
  # Title, directory kept, load the sample, save it as KOPIE, quit.
  printf '\n\n1%s\n3KOPIE\nqj' "$name" > "$work/$name/keys"
  status=0
  (cd "$work/$name/run" && "$program" --display headless --keys "$work/$name/keys" \
      --screens "$work/$name/screens") > "$work/$name/output" 2>&1 || status=$?
  if (( status != 0 )); then
    echo "FAIL: $name: exit status $status"; cat "$work/$name/output"; failures=$((failures + 1)); continue
  fi
  # The error exit prints "ERROR" and clears the screen for the info screen.
  if grep -q 'Anleitung: README.md' "$work/$name/screens"/*.txt; then
    echo "FAIL: $name: the load or the save took the error exit"; failures=$((failures + 1)); continue
  fi
  zones="$(head -n 1 "$sample" | awk -F, '{ print $(NF - 3) }')"
  lines="$(wc -l < "$sample")"
  if (( lines != 2 + 13 * zones )); then
    echo "FAIL: $name: $lines lines for $zones zones"; failures=$((failures + 1)); continue
  fi
  if ! cmp -s <(inputs "$sample") <(inputs "$work/$name/data/KOPIE.dat"); then
    echo "FAIL: $name: saved again, the inputs differ"
    diff <(inputs "$sample") <(inputs "$work/$name/data/KOPIE.dat") || true
    failures=$((failures + 1)); continue
  fi
  echo "ok: $name ($zones zones)"
done
exit $(( failures > 0 ))
