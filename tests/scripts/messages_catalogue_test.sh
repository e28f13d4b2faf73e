#!/usr/bin/env bash
# Every message the program marks for translation (tr, trLater) has its German
# form in po/de.po, none there is left over, and the catalogue compiles.
# Usage: messages_catalogue_test.sh PROGRAM SOURCE_DIR
set -euo pipefail
source_dir="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! command -v xgettext > /dev/null; then
  echo "FAIL: xgettext is not installed (Debian package gettext)"
  exit 1
fi
(cd "$source_dir" && find src -name '*.cpp' -o -name '*.h' | sort > "$work/files")
(cd "$source_dir" && xgettext --language=C++ --from-code=UTF-8 --keyword=tr --keyword=trLater \
   --files-from="$work/files" --output="$work/lumaret.pot")
failures=0
if ! msgcmp "$source_dir/po/de.po" "$work/lumaret.pot" 2> "$work/missing"; then
  echo "FAIL: messages without a German form in po/de.po:"
  # Each complaint names the line of the message in the template.
  sed -n 's/^[^:]*\.pot:\([0-9]*\): this message is used but not defined.*/\1/p' "$work/missing" |
    while read -r line; do sed -n "${line}p" "$work/lumaret.pot"; done
  failures=$((failures + 1))
fi
# A German form whose English text the program no longer uses is left over.
msgmerge --quiet --no-fuzzy-matching "$source_dir/po/de.po" "$work/lumaret.pot" -o "$work/merged.po"
msgattrib --only-obsolete --no-wrap "$work/merged.po" -o "$work/obsolete.po"
if [ -s "$work/obsolete.po" ] && grep -q '^#~ msgid' "$work/obsolete.po"; then
  echo "FAIL: messages in po/de.po that the program no longer uses:"
  grep '^#~ msgid' "$work/obsolete.po"
  failures=$((failures + 1))
fi
if ! msgfmt --check --statistics -o /dev/null "$source_dir/po/de.po" 2> "$work/statistics"; then
  cat "$work/statistics"
  failures=$((failures + 1))
elif grep -Eq "untranslated|fuzzy" "$work/statistics"; then
  echo "FAIL: $(cat "$work/statistics")"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "ok: $(cat "$work/statistics")"
[ "$failures" -eq 0 ]
