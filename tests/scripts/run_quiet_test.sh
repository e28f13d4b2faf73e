#!/usr/bin/env bash
# scripts/run, with the program built and nothing changed, prints nothing before
# the program starts and does not configure the build again; its data directory
# is run/daten, holding the listed samples, not the committed daten/.
# Usage: run_quiet_test.sh PROGRAM SOURCE_DIR
set -euo pipefail
source_dir="$(realpath "$2")"
if [ ! -f "$source_dir/build/CMakeCache.txt" ]; then
  echo "skipped: $source_dir/build is not configured (scripts/run builds there)"
  exit 0
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
# scripts/run keeps its data directory beside itself: it runs here from a tree
# of links to the sources and the build, so that run/ is made in the scratch
# tree, not in the sources.
run_before=$([ -e "$source_dir/run" ] && echo yes || echo no)
tree="$work/tree"
mkdir "$tree"
for entry in "$source_dir"/* "$source_dir"/.[!.]*; do
  [ -e "$entry" ] || continue
  case "$(basename "$entry")" in run | .git) continue ;; esac
  ln -s "$entry" "$tree/$(basename "$entry")"
done
# The first run may build; the second must find everything in place.
"$tree/scripts/run" --version > "$work/first" 2>&1 || { cat "$work/first"; exit 1; }
cache_time=$(stat -c %Y "$source_dir/build/CMakeCache.txt")
"$tree/scripts/run" --version > "$work/second" 2>&1 || { cat "$work/second"; exit 1; }
expected="$("$source_dir/build/lumaret" --version)"
if [ "$(cat "$work/second")" != "$expected" ]; then
  echo "FAIL: the second run printed more than the program's own output:"
  sed 's/^/    | /' "$work/second"
  failures=$((failures + 1))
else
  echo "ok: the second run printed only the program's output"
fi
if [ "$(stat -c %Y "$source_dir/build/CMakeCache.txt")" != "$cache_time" ]; then
  echo "FAIL: the second run configured the build again"
  failures=$((failures + 1))
fi
data="$tree/run/daten"
if [ "$(tr -d '\r' < "$tree/run/pfad.txt" | iconv -f CP437 -t UTF-8)" != "\"$data\"" ]; then
  echo "FAIL: run/pfad.txt does not name run/daten: $(cat "$tree/run/pfad.txt")"
  failures=$((failures + 1))
fi
missing=0
while read -r sample; do
  [ -f "$data/$sample" ] || missing=$((missing + 1))
done < <(grep -v '^#' "$source_dir/daten/samples.txt")
if [ "$missing" -ne 0 ]; then
  echo "FAIL: $missing of the listed samples are not in run/daten"
  failures=$((failures + 1))
else
  echo "ok: run/daten holds the listed samples"
fi
if [ "$run_before" = no ] && [ -e "$source_dir/run" ]; then
  echo "FAIL: the run made run/ in the sources"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
