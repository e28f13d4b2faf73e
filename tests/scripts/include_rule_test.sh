#!/usr/bin/env bash
# The include rule the build runs before each layer is compiled
# (cmake/IncludeRule.cmake), on a small tree laid out like src/: includes
# that name a visible layer pass; a relative include, an include of a folder
# beside the file (which the compiler would find past the layer's link tree),
# a bare header name and a header that does not exist fail, each named with
# its file.
# Usage: include_rule_test.sh PROGRAM SOURCE_DIR
set -euo pipefail
source_dir=$2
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

src=$work/src
mkdir -p "$src"/base "$src"/console/devices "$src"/readings "$src"/reports
touch "$src"/base/Errors.h "$src"/console/Console.h "$src"/console/devices/TerminalKeys.h \
      "$src"/readings/DataEntry.h "$src"/reports/ReportLayout.h

# Runs the rule on one file that holds LINES, as the layer FOLDERS would;
# leaves the output in $work/out and returns the rule's status.
rule() {
  local file=$1 folders=$2
  shift 2
  printf '%s\n' "$@" > "$src/$file"
  cmake "-DSOURCE_ROOT=$src" "-DFILES=$src/$file" "-DFOLDERS=$folders" "-DSTAMP=$work/stamp" \
        -P "$source_dir/cmake/IncludeRule.cmake" > "$work/out" 2>&1
}

rm -f "$work/stamp"
check "layer names of visible folders pass" \
  "rule readings/DataEntry.cpp 'readings|console|base' '#include \"readings/DataEntry.h\"' \
     '  #  include \"console/Console.h\" // spaces' '#include <vector>' '#include \"base/Errors.h\"'"
check "a passing check leaves its stamp" "[ -e '$work/stamp' ]"

# file, the layer's folders, the include, what the refusal says
while IFS='|' read -r file folders include reason; do
  rm -f "$work/stamp"
  check "$include in $file is refused" \
    "! rule $file '${folders//,/|}' '#include \"console/Console.h\"' '#include \"$include\"'"
  check "the refusal of $include names the file and says why" \
    "grep -qF 'src/$file: #include \"$include\" $reason' '$work/out'"
  check "a refused check leaves no stamp" "[ ! -e '$work/stamp' ]"
done <<'CASES'
readings/DataEntry.cpp|readings,console,base|../reports/ReportLayout.h|is relative
readings/DataEntry.h|readings,console,base|./DataEntry.h|is relative
console/Console.cpp|console,base|devices/TerminalKeys.h|names a layer this one does not use
console/Console.cpp|console,base|console/devices/TerminalKeys.h|names a layer this one does not use
readings/DataEntry.cpp|readings,console,base|reports/ReportLayout.h|names a layer this one does not use
readings/DataEntry.cpp|readings,console,base|DataEntry.h|names no layer
readings/DataEntry.cpp|readings,console,base|console/Gone.h|names no header of its layer
CASES

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
