#!/bin/sh
# Lints the QML views against the build's module type information.
#   tools/qmllint.sh [build dir] [module | files...]
#     (default: build, every view; a module is a folder of src/, e.g. shell)
# Prints qmllint's findings for every file with a warning of a kind Qt 6.4's
# qmllint resolves, then two counts per file (resolved kinds, kinds it cannot
# follow) and the totals; exits non-zero when any file has a warning of a
# resolved kind.
#
# Kinds Qt 6.4's qmllint cannot follow, left in the views and not failing:
# - An id of the file read inside a Component (a delegate, a Loader's
#   sourceComponent, a body handed to LoadingScaffold) is an "Unqualified
#   access": 6.4 gives every component its own id scope, while at run time
#   the component sees the file's ids. `pragma ComponentBehavior: Bound`
#   makes 6.4's qmllint follow them, but 6.4's engine then refuses to build a
#   bound component through a Loader, and page bodies are loaded that way; so
#   only files whose components are built by views carry it. Any other
#   unqualified name (a model role without a required property, a property
#   of an outer object read bare) is a resolved kind and fails.
# - A QStringList property bound to a `list<string>` property is refused as a
#   type mismatch, so such properties stay `var` (PageOnboarding.views).
# - ThemeProvider.textStyle's result (VText.resolved) stays an unregistered
#   gadget read through `var`: registered, the binding is compiled and the
#   bare read of appZoomRatio that ties it to ThemeProvider's changed() is
#   dropped, so texts would keep their size when the zoom changes.
# - A colour that may be unset (VText.color, IconLabelWrap.col) stays `var`:
#   a `color` property cannot hold undefined.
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
elif [ $# -eq 1 ] && [ -d "$root/src/$1/qml" ]; then
  set -- "$root/src/$1"/qml/*.qml
fi

# The identifier at a line and column of a file.
name_at() {
  sed -n "$2p" "$1" | cut -c"$3"- | grep -oE '^[A-Za-z_$][A-Za-z0-9_$]*'
}

resolved_total=0
unfollowed_total=0
report=$(mktemp)
counts=$(mktemp)
for file in "$@"; do
  "$qmllint" -I "$build/qml" "$file" >"$report" 2>&1
  status=$?
  resolved=0
  unfollowed=0
  # A file qmllint cannot read fails without any "Warning:" line.
  if [ "$status" -ne 0 ] && ! grep -q '^Warning:' "$report"; then
    resolved=1
  fi
  # "Warning: <path>:<line>:<column>: <message>"
  while IFS= read -r warning; do
    [ -n "$warning" ] || continue
    where=${warning#Warning: }
    message=${where#*:*:*: }
    position=${where%": $message"}
    column=${position##*:}
    line=${position%:*}
    line=${line##*:}
    if [ "$message" = "Unqualified access" ]; then
      name=$(name_at "$file" "$line" "$column")
      if [ -n "$name" ] && grep -qE "(^|[{;[:space:]])id:[[:space:]]*$name[[:space:]]*($|;|}|//)" "$file"; then
        unfollowed=$((unfollowed + 1))
        continue
      fi
    fi
    resolved=$((resolved + 1))
  done <<EOF
$(grep '^Warning:' "$report")
EOF
  [ "$resolved" -gt 0 ] && cat "$report"
  resolved_total=$((resolved_total + resolved))
  unfollowed_total=$((unfollowed_total + unfollowed))
  printf '%5d %5d  %s\n' "$resolved" "$unfollowed" "${file#"$root"/}" >>"$counts"
done
echo "--- warnings per file: resolved kinds, outer ids inside components"
cat "$counts"
echo "--- total: $((resolved_total + unfollowed_total)) warnings in $# files:" \
  "$resolved_total of kinds qmllint resolves, $unfollowed_total outer ids inside components"
rm -f "$report" "$counts"
[ "$resolved_total" -eq 0 ]
