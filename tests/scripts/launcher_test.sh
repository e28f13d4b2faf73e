#!/usr/bin/env bash
# The desktop's launcher, installed with the program into a scratch prefix:
# its first start under a fresh home makes the data directory of the base
# directory rules with the sample tests and a pfad.txt naming it and shows the
# main menu; a second start keeps every file the user has there; a home whose
# path code page 437 cannot spell gets "." in pfad.txt. The first start writes
# the screen language from the locale into the settings file, and never
# touches one that is there. The desktop entry and
# the AppStream metadata pass their validators.
# Usage: launcher_test.sh PROGRAM SOURCE_DIR
set -euo pipefail
program=$(realpath "$1")
source_dir=$2
build=$(dirname "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
passed=0
check() {
  if eval "$2"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $1"
    failures=$((failures + 1))
  fi
}

cmake --install "$build" --prefix "$work/prefix" > /dev/null
launcher=$work/prefix/bin/lumaret-start
samples=("$source_dir"/daten/*.dat)

# Title screen, data directory kept: the main menu.
printf ' \n' > "$work/keys"
start() {  # HOME, screens directory, further environment
  local home=$1 screens=$2
  shift 2
  rm -rf "$screens"
  status=0
  (cd / && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u LC_ALL -u LC_MESSAGES LANG=de_DE.UTF-8 HOME="$home" "$@" "$launcher" --display headless \
     --keys "$work/keys" --screens "$screens" > /dev/null 2>&1) || status=$?
}
last_screen() { ls "$1"/*.txt | tail -n 1; }

home=$work/home
mkdir -p "$home"
start "$home" "$work/first"
data=$home/.local/share/lumaret
check "the first start ends at the main menu as the key script runs out (status $status)" \
  '[ "$status" -eq 3 ] && grep -q "Menü 1" "$(last_screen "$work/first")"'
check "the data directory holds every sample test" \
  'for sample in "${samples[@]}"; do cmp -s "$sample" "$data/$(basename "$sample")" || exit 1; done'
check "pfad.txt names the data directory" \
  '[ "$(cat "$data/pfad.txt")" = "$(printf "\"%s\"\r" "$data")" ]'
check "the screen shows that directory" 'grep -qF "$data" "$work/first/0002.txt"'

check "a German locale writes language=de" '[ "$(cat "$home/.config/lumaret/lumaret.conf")" = "language=de" ]'

# The user's own files survive a second start, and a deleted sample stays deleted.
printf 'own\r\n' > "$data/pfad.txt"
printf 'mine\r\n' > "$data/$(basename "${samples[0]}")"
rm "$data/$(basename "${samples[1]}")"
start "$home" "$work/second"
check "a second start keeps the user's pfad.txt" '[ "$(cat "$data/pfad.txt")" = "$(printf "own\r")" ]'
check "a second start keeps the user's test" '[ "$(cat "$data/$(basename "${samples[0]}")")" = "$(printf "mine\r")" ]'
check "a second start copies no sample again" '[ ! -e "$data/$(basename "${samples[1]}")" ]'

# A missing pfad.txt is written again.
rm "$data/pfad.txt"
start "$home" "$work/third"
check "a missing pfad.txt is written again (status $status)" \
  '[ "$status" -eq 3 ] && grep -q "Menü 1" "$(last_screen "$work/third")"'

# XDG_DATA_HOME is followed when absolute, and ignored when relative.
start "$home" "$work/xdg" XDG_DATA_HOME="$work/xdg-data"
check "an absolute XDG_DATA_HOME holds the data directory" '[ -f "$work/xdg-data/lumaret/pfad.txt" ]'
start "$work/home-relative" "$work/relative" XDG_DATA_HOME=relative
check "a relative XDG_DATA_HOME is ignored" \
  '[ -f "$work/home-relative/.local/share/lumaret/pfad.txt" ] && [ ! -e /relative ]'

# A data directory there already but empty gets the samples; a path with a
# line break is refused before pfad.txt could name another directory; without
# HOME and XDG_DATA_HOME the launcher says so in its own words.
mkdir -p "$work/xdg-empty/lumaret"
start "$home" "$work/empty" XDG_DATA_HOME="$work/xdg-empty"
check "an empty data directory gets the samples" \
  '(for sample in "${samples[@]}"; do cmp -s "$sample" "$work/xdg-empty/lumaret/$(basename "$sample")" || exit 1; done)'
broken="$work/zeile
umbruch"
status=0
message=$(cd / && env -u LC_ALL LANG=C HOME="$home" XDG_DATA_HOME="$broken" "$launcher" --display headless \
  --keys "$work/keys" 2>&1 > /dev/null) || status=$?
check "a data path with a line break is refused (status $status: $message)" \
  '[ "$status" -eq 1 ] && [[ "$message" == "lumaret-start: the data directory"*"line break"* ]] &&
   [ ! -e "$broken/lumaret" ]'
status=0
message=$(cd / && env -u HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME "$launcher" --display headless \
  --keys "$work/keys" 2>&1 > /dev/null) || status=$?
check "without HOME the launcher names the variable (status $status: $message)" \
  '[ "$status" -eq 1 ] && [ "$message" = "lumaret-start: HOME is not set, nor XDG_DATA_HOME: no place for the data directory" ]'

# A home code page 437 spells goes into pfad.txt in code page 437; one it
# cannot spell is named ".".
start "$work/home-ü" "$work/umlaut"
printf '"%s\201/.local/share/lumaret"\r\n' "$work/home-" > "$work/umlaut-expected"
check "a home with ü is named in code page 437" \
  'cmp -s "$work/umlaut-expected" "$work/home-ü/.local/share/lumaret/pfad.txt"'
start "$work/home-€" "$work/euro"
check "a home with € is named \".\" and still reaches the main menu (status $status)" \
  '[ "$(cat "$work/home-€/.local/share/lumaret/pfad.txt")" = "$(printf "\".\"\r")" ] &&
   grep -q "Menü 1" "$(last_screen "$work/euro")"'

# Any other locale gives English screens; the user's own setting is kept.
start "$work/home-en" "$work/english" LANG=en_GB.UTF-8
check "an English locale writes language=en" \
  '[ "$(cat "$work/home-en/.config/lumaret/lumaret.conf")" = "language=en" ]'
start "$work/home-c" "$work/plain" LANG=C XDG_CONFIG_HOME="$work/config-c"
check "the C locale writes language=en under XDG_CONFIG_HOME" \
  '[ "$(cat "$work/config-c/lumaret/lumaret.conf")" = "language=en" ]'
printf '# mine\nlanguage=de\n' > "$work/home-en/.config/lumaret/lumaret.conf"
start "$work/home-en" "$work/english-again" LANG=en_GB.UTF-8
check "the user's setting is kept and followed (status $status)" \
  '[ "$(cat "$work/home-en/.config/lumaret/lumaret.conf")" = "$(printf "# mine\nlanguage=de")" ] &&
   grep -q "Menü 1" "$(last_screen "$work/english-again")"'

share=$work/prefix/share
if command -v desktop-file-validate > /dev/null; then
  check "desktop-file-validate accepts the desktop entry" \
    'desktop-file-validate "$share"/applications/*.desktop'
else
  echo "skipped: desktop-file-validate is not installed"
fi
if command -v appstreamcli > /dev/null; then
  check "appstreamcli validate accepts the metadata" \
    'appstreamcli validate --no-net --pedantic "$share"/metainfo/*.metainfo.xml > /dev/null'
else
  echo "skipped: appstreamcli is not installed"
fi

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
