#!/usr/bin/env bash
# Inside the private X server and session bus: start the accessibility bus,
# then the journey (which starts the program itself).
set -uo pipefail
BIN="$1"
JOURNEY="$2"
ROOT="$3"
/usr/libexec/at-spi-bus-launcher --launch-immediately > "$ROOT/at-spi.log" 2>&1 &
BUS=$!
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
# Debian's pyatspi lives in the system interpreter.
/usr/bin/python3 "$JOURNEY" "$BIN" "$ROOT"
rc=$?
kill "$BUS" 2>/dev/null || true
exit $rc
