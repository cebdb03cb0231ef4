#!/usr/bin/env bash
# Inside the private session bus: start an X server of its own, the
# accessibility bus (and, for an Orca journey, a window manager and Orca),
# then the journey (which starts the program itself).
set -uo pipefail
BIN="$1"
JOURNEY="$2"
ROOT="$3"
HERE="$(cd "$(dirname "$0")" && pwd)"
# A display of its own: Xvfb takes the first free number itself and writes
# it once it is ready (-displayfd), so journeys that start together never
# meet on one display (nor on the keymap it compiles into /tmp by number).
# -noreset: by default the server resets when its last client leaves, and a
# client that connects during the reset (the program, while the
# accessibility bus launcher hands over to its registry) is turned away.
# Xvfb compiles its keymap with xkbcomp through /tmp; when several servers
# start at the same moment that now and then fails, so a start that dies
# before it is ready is tried again.
for attempt in 1 2 3; do
  : > "$ROOT/display"
  Xvfb -noreset -displayfd 5 -screen 0 1100x800x24 -nolisten tcp 5>"$ROOT/display" > "$ROOT/xvfb.log" 2>&1 &
  XVFB=$!
  for _ in $(seq 300); do [ -s "$ROOT/display" ] && break; kill -0 "$XVFB" 2>/dev/null || break; sleep 0.1; done
  [ -s "$ROOT/display" ] && break
  kill "$XVFB" 2>/dev/null; wait "$XVFB" 2>/dev/null
  echo "Xvfb start $attempt failed:"; cat "$ROOT/xvfb.log"
done
[ -s "$ROOT/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -1 "$ROOT/display")"
/usr/libexec/at-spi-bus-launcher --launch-immediately > "$ROOT/at-spi.log" 2>&1 &
BUS=$!
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
HELPERS=()
if [ "${JOURNEY_ORCA:-0}" = 1 ]; then
  openbox > "$ROOT/openbox.log" 2>&1 &
  HELPERS+=($!)
  # Orca's debug log goes through a pseudo-terminal, so it is written line by
  # line. The terminal's input is a pipe held open here: at the end of its
  # input (/dev/null under CI) script would end Orca.
  mkfifo "$ROOT/orca.in"
  exec 3<>"$ROOT/orca.in"
  script -q -f -c "/usr/bin/python3 $HERE/orca_alone.py --debug-file=/dev/stdout" "$ORCA_LOG" < "$ROOT/orca.in" > /dev/null 2>&1 &
  HELPERS+=($!)
  for _ in $(seq 300); do grep -q "Screen reader on" "$ORCA_LOG" 2>/dev/null && break; sleep 0.2; done
  grep -q "Screen reader on" "$ORCA_LOG" 2>/dev/null || { echo "FAIL: Orca did not start"; tail -20 "$ORCA_LOG"; exit 1; }
fi
# Debian's pyatspi lives in the system interpreter.
/usr/bin/python3 "$JOURNEY" "$BIN" "$ROOT"
rc=$?
for pid in "${HELPERS[@]}"; do pkill -TERM -P "$pid" 2>/dev/null; kill "$pid" 2>/dev/null; done
kill "$BUS" 2>/dev/null || true
kill "$XVFB" 2>/dev/null || true
exit $rc
