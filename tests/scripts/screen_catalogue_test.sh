#!/usr/bin/env bash
# Every screen text the program marks (screenText, screenTextIn,
# screenTextLater) and every document text (documentText, documentTextIn,
# documentTextLater) has its form in each screen catalogue of po/, and none
# there is left over; the build has already refused a text code page 437
# cannot spell or one longer than its German text.
# Usage: screen_catalogue_test.sh PROGRAM SOURCE_DIR
set -euo pipefail
source_dir="$2"
generator="$(dirname "$1")/cataloguegen"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! command -v xgettext > /dev/null; then
  echo "FAIL: xgettext is not installed (Debian package gettext)"
  exit 1
fi
(cd "$source_dir" && find src -name '*.cpp' -o -name '*.h' | sort > "$work/files")
(cd "$source_dir" && xgettext --language=C++ --from-code=UTF-8 --keyword --keyword=screenText \
   --keyword=screenTextLater --keyword=screenTextIn:1c,2 --files-from="$work/files" --output="$work/screens.pot")
(cd "$source_dir" && xgettext --language=C++ --from-code=UTF-8 --keyword --keyword=documentText \
   --keyword=documentTextLater --keyword=documentTextIn:1c,2 --files-from="$work/files" \
   --output="$work/documents.pot" --force-po)
if ! "$generator" --check "$work/screens.pot" "$work/documents.pot" "$source_dir"/po/*.po > "$work/report"; then
  echo "FAIL: screen texts and catalogues differ:"
  cat "$work/report"
  exit 1
fi
echo "ok: $(($(grep -c "^msgid" "$work/screens.pot") - 1)) screen and $(($(grep -c "^msgid" "$work/documents.pot") - 1)) document texts in every catalogue"
