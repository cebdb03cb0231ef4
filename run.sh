#!/usr/bin/env bash
# Installs what is missing, builds, starts Velisto. --demo also starts the
# local stand-in servers and points the app at them.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/build-common.sh
velisto_setup_and_build velisto

if [ "${1:-}" = "--demo" ]; then
  if [ -x "$BUILD_DIR/tools/dev_server/velisto_dev_server" ]; then
    "$BUILD_DIR/tools/dev_server/velisto_dev_server" --demo &
    DEMO_PID=$!
    trap 'kill $DEMO_PID 2>/dev/null || true' EXIT
  else
    echo "run.sh: the demo servers are not part of this build yet" >&2
  fi
fi
export LC_NUMERIC=C
"$BUILD_DIR/velisto"
