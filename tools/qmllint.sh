#!/bin/sh
# Lints the QML views against the build's module type information.
#   tools/qmllint.sh [build dir] [files...]   (default: build, every view)
# Prints qmllint's findings, then one count per file and the total; exits
# non-zero when any file has a warning.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
[ $# -gt 0 ] && shift
qmllint=${QMLLINT:-/usr/lib/qt6/bin/qmllint}
if [ ! -d "$build/qml/Velisto" ]; then
  echo "no QML modules in $build/qml: build the velisto target first" >&2
  exit 2
fi
if [ $# -eq 0 ]; then
  set -- "$root"/src/*/qml/*.qml
fi
total=0
failed=0
report=$(mktemp)
for file in "$@"; do
  "$qmllint" -I "$build/qml" "$file" >"$report" 2>&1
  count=$(grep -c '^Warning:' "$report")
  if [ "$count" -gt 0 ]; then
    cat "$report"
    failed=1
  fi
  total=$((total + count))
  printf '%5d  %s\n' "$count" "${file#"$root"/}"
done >"$report.all"
grep -v '^ *[0-9]*  src/' "$report.all"
echo "--- warnings per file"
grep '^ *[0-9]*  src/' "$report.all"
echo "--- total: $total warnings in $# files"
rm -f "$report" "$report.all"
exit $failed
