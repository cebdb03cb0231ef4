#!/usr/bin/env bash
# Runs one journey against the real program: a private X server (Xvfb), a
# private session bus with the desktop accessibility bus on it, and
# temporary XDG directories. Usage: run_journey.sh [--orca] <velisto binary> <journey.py>
# With --orca, a window manager and the Orca screen reader run beside the
# program (speech through espeak-ng into a silent sound card); the journey
# reads what Orca says from $ORCA_LOG (tests/e2e/orca.py).
set -euo pipefail
ORCA=0
if [ "${1:-}" = "--orca" ]; then ORCA=1; shift; fi
BIN="$1"
JOURNEY="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(mktemp -d)"
# A failed Orca journey keeps its logs for a look (KEEP_JOURNEY_ROOT=1 keeps any).
cleanup() {
  rc=$?
  if [ "$rc" -ne 0 ] || [ -n "${KEEP_JOURNEY_ROOT:-}" ]; then
    echo "journey files kept in $ROOT" >&2
  else
    rm -rf "$ROOT"
  fi
}
trap cleanup EXIT
for d in data config cache home runtime; do mkdir -p "$ROOT/$d"; done
chmod 700 "$ROOT/runtime"
export XDG_DATA_HOME="$ROOT/data" XDG_CONFIG_HOME="$ROOT/config" XDG_CACHE_HOME="$ROOT/cache"
export XDG_RUNTIME_DIR="$ROOT/runtime" HOME="$ROOT/home" LC_NUMERIC=C JOURNEY_ORCA="$ORCA"
# No sound card here: mpv's timed null output plays in real time, where a
# silent ALSA sink would run a short track many times a second and flood the
# bus with position changes that no real sound card makes.
export VELISTO_AUDIO_OUTPUT=null
unset QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
if [ "$ORCA" = 1 ]; then
  for tool in orca openbox script speech-dispatcher; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
  done
  mkdir -p "$ROOT/config/speech-dispatcher"
  cat > "$ROOT/config/speech-dispatcher/speechd.conf" <<'EOC'
AudioOutputMethod "alsa"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
EOC
  printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$ROOT/home/.asoundrc"
  export ORCA_LOG="$ROOT/orca.log"
fi
# The X server is started inside the session (in_session.sh).
RUN=(dbus-run-session -- /bin/bash "$HERE/in_session.sh" "$BIN" "$JOURNEY" "$ROOT")
# The sample content names pictures on hosts of its own: where the machine
# allows it, the journey runs in a network of loopback alone, so nothing it
# does can reach another host (not even a name lookup).
if command -v ip >/dev/null && unshare -rn true 2>/dev/null; then
  unshare -rn /bin/bash -c 'ip link set lo up && exec "$@"' journey "${RUN[@]}"
else
  "${RUN[@]}"
fi
