#!/usr/bin/env bash
# The German and the English manual page, built from the one source, list
# every option of the interactive program and every command without a screen
# with each of its options, as the program's own help texts name them; man
# formats both without a warning.
# Usage: man_page_test.sh PROGRAM SOURCE_DIR
set -euo pipefail
program=$(realpath "$1")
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

# The options a help text names: --word, and -o.
options_of() {
  grep -oE '(^|[[ ])--?[a-z0-9]+' | grep -oE -- '--?[a-z0-9]+' | grep -vx -- '-' | sort -u
}
interactive_options=$(LC_ALL=C "$program" --help | sed '/^$/q' | options_of)
# The commands by their German names, as the German help lists them.
commands=$(LC_ALL=C "$program" --help --language de | sed -n 's/^  lumaret \([a-z]*\) .*/\1/p')
check "the help names the commands without a screen" '[ -n "$commands" ]'

for language in en de; do
  page="$build/dist/man/$language/lumaret.1.gz"
  if [ ! -f "$page" ]; then
    echo "FAILED: $page was not built"
    failures=$((failures + 1))
    continue
  fi
  # The roff source with \- as a plain -, and each subsection's text.
  zcat "$page" | sed 's/\\-/-/g' > "$work/$language"
  section() {
    awk -v name="$1" '/^\.S[SH] / { inside = ($0 == ".SS " name) } inside' "$work/$language"
  }
  for option in $interactive_options; do
    check "$language: the page names the option $option" 'grep -qF -- "$option" "$work/$language"'
  done
  for command in $commands; do
    check "$language: a subsection for the command $command" 'grep -qx ".SS $command" "$work/$language"'
    for option in $(LC_ALL=C "$program" "$command" --help | options_of); do
      check "$language: the subsection of $command names its option $option" \
        'section "$command" | grep -qF -- "$option"'
    done
  done
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l -Tutf8 "$page" 2>&1 > /dev/null || true)
  check "$language: man formats the page without a warning: $warnings" '[ -z "$warnings" ]'
done

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
