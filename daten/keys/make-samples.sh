#!/usr/bin/env bash
# Makes the sample tests of daten/ with the program itself: each key script
# here enters one test through the data entry dialog and saves it under its
# own name, with the file of its single readings beside it.
# Usage: make-samples.sh [PROGRAM]   (default: build/lumaret)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
samples="$(dirname "$here")"
program="$(realpath "${1:-$samples/../build/lumaret}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for keys in "$here"/*.keys; do
  name="$(basename "$keys" .keys)"
  mkdir -p "$work/$name/run" "$work/$name/data"
  printf '"%s"\r\n' "$work/$name/data" > "$work/$name/run/pfad.txt"
  (cd "$work/$name/run" && "$program" --display headless --keys "$keys" --clock "2024-05-01 20:00:00")
  cp "$work/$name/data/$name.dat" "$samples/$name.dat"
  cp "$work/$name/data/$name.ein" "$samples/$name.ein"
  echo "$samples/$name.dat $samples/$name.ein"
done
