#!/usr/bin/env bash
# Installs what is missing, builds, starts Velisto. --demo also starts the
# local stand-in servers and points the app at them.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/build-common.sh
if [ "${1:-}" = "--demo" ]; then
  velisto_setup_and_build velisto velisto_dev_server content_db velisto_fonts
else
  velisto_setup_and_build velisto content_db velisto_fonts
fi

if [ "${1:-}" = "--demo" ]; then
  # Local stand-ins for the content API, media storage, recitation archive and
  # the four download mirrors; they write their addresses into the preferences.
  DS="$BUILD_DIR/tools/dev_server/velisto_dev_server"
  PREFS="${XDG_DATA_HOME:-$HOME/.local/share}/velisto/preferences.json"
  mkdir -p "$(dirname "$PREFS")"
  "$DS" --demo --write-prefs "$PREFS" > "$BUILD_DIR/dev_server.log" 2>&1 &
  DEMO_PID=$!
  trap 'kill $DEMO_PID 2>/dev/null || true' EXIT
  for _ in $(seq 100); do grep -q '^ready$' "$BUILD_DIR/dev_server.log" && break; sleep 0.1; done
  # The playlist import asks the stand-in too; this link answers there.
  grep '^demo playlist: ' "$BUILD_DIR/dev_server.log" || true
fi
export LC_NUMERIC=C
"$BUILD_DIR/velisto"
