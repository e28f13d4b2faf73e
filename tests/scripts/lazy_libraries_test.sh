#!/usr/bin/env bash
# The window's libraries are loaded only when a window opens, Cairo's only
# when a PDF is made, libpng's when a PNG is written, FFTW's when shadows are
# simulated: --version, a headless run and a batch command load none of them,
# nor the shared C++ library (the program has its own, except in the
# sanitizer builds), and a program whose window module is missing (as on a
# machine without SDL) still runs headless and batch, while a window it is
# asked for fails with a clear message.
# Usage: lazy_libraries_test.sh PROGRAM SOURCE_DIR
set -euo pipefail
program=$(realpath "$1")
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
passed=0
check() {
  if eval "$2"; then
    echo "ok: $1"
    passed=$((passed + 1))
  else
    echo "FAILED: $1"
    failures=$((failures + 1))
  fi
}

mkdir -p "$work/data"
cp "$source_dir/daten/S150F8.dat" "$work/data/"
printf '"%s"\r\n' "$work/data" > "$work/data/pfad.txt"
printf ' \n' > "$work/keys"

# The libraries the dynamic loader opens for one run, by file name.
loaded_libraries() {
  (cd "$work/data" && LD_DEBUG=files "$@" 2>&1 > /dev/null) |
    sed -n 's/.*file=\([^ ]*\).*/\1/p' | sort -u || true
}
for run in "--version" "--display headless --keys $work/keys" "uebersicht S150F8.dat"; do
  # shellcheck disable=SC2086
  libraries=$(loaded_libraries "$program" $run)
  check "lumaret $run loads neither libpng, zlib, FFTW nor libjpeg" \
    '! grep -Eq "libpng|libz\.|fftw|jpeg" <<< "$libraries"'
  # The sanitizer builds link the shared C++ library (LUMARET_OWN_CXX_LIBRARY=0).
  if [ "${LUMARET_OWN_CXX_LIBRARY:-1}" = 1 ]; then
    check "lumaret $run does not load the shared C++ library" '! grep -q libstdc <<< "$libraries"'
  fi
  check "lumaret $run loads no SDL library" '! grep -qi sdl <<< "$libraries"'
  check "lumaret $run loads no Cairo library" '! grep -qi cairo <<< "$libraries"'
done
libraries=$(loaded_libraries "$program" protokoll S150F8.dat -o "$work/protokoll.pdf")
check "lumaret protokoll loads Cairo, FreeType and FFTW, and no SDL library" \
  'grep -q libcairo <<< "$libraries" && grep -q libfreetype <<< "$libraries" && grep -q libfftw3 <<< "$libraries" &&
   ! grep -qi sdl <<< "$libraries"'
libraries=$(loaded_libraries "$program" bild S150F8.dat --diagramm quer -o "$work/bild.png")
check "lumaret bild loads libpng and writes a PNG" \
  'grep -q libpng <<< "$libraries" && [ "$(head -c 4 "$work/bild.png" | tail -c 3)" = PNG ]'

# The program alone, without its module.
mkdir -p "$work/alone/bin"
cp "$program" "$work/alone/bin/lumaret"
alone=$work/alone/bin/lumaret
status=0
(cd "$work/data" && "$alone" --display headless --keys "$work/keys" --screens "$work/screens") \
  > /dev/null 2>&1 || status=$?
check "without the module a headless run reaches the data directory (status $status)" \
  '[ "$status" -eq 3 ] && grep -q "Eingestellter Pfad" "$work/screens/0002.txt"'
status=0
(cd "$work/data" && "$alone" uebersicht S150F8.dat > "$work/overview") 2> /dev/null || status=$?
check "without the module uebersicht works (status $status)" \
  '[ "$status" -eq 0 ] && grep -q "^S150F8.dat " "$work/overview"'
status=0
(cd "$work/data" && DISPLAY=:97 "$alone" --display window > /dev/null 2> "$work/stderr") || status=$?
check "without the module --display window fails as a usage error (status $status)" \
  '[ "$status" -eq 2 ] && grep -q "cannot load the window module" "$work/stderr"'

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
