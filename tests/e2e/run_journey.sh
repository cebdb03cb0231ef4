#!/usr/bin/env bash
# Runs one journey against the real program: a private X server (Xvfb), a
# private session bus with the desktop accessibility bus on it, and
# temporary XDG directories. Usage: run_journey.sh <velisto binary> <journey.py>
set -euo pipefail
BIN="$1"
JOURNEY="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(mktemp -d)"
trap 'rm -rf "$ROOT"' EXIT
for d in data config cache home runtime; do mkdir -p "$ROOT/$d"; done
chmod 700 "$ROOT/runtime"
export XDG_DATA_HOME="$ROOT/data" XDG_CONFIG_HOME="$ROOT/config" XDG_CACHE_HOME="$ROOT/cache"
export XDG_RUNTIME_DIR="$ROOT/runtime" HOME="$ROOT/home" LC_NUMERIC=C
unset QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
RUN=(xvfb-run -a -s "-screen 0 1100x800x24" dbus-run-session -- /bin/bash "$HERE/in_session.sh" "$BIN" "$JOURNEY" "$ROOT")
# The sample content names pictures on hosts of its own: where the machine
# allows it, the journey runs in a network of loopback alone, so nothing it
# does can reach another host (not even a name lookup).
if command -v ip >/dev/null && unshare -rn true 2>/dev/null; then
  exec unshare -rn /bin/bash -c 'ip link set lo up && exec "$@"' journey "${RUN[@]}"
fi
exec "${RUN[@]}"
