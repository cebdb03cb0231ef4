#!/usr/bin/env bash
# Installs every build, run and test dependency. Idempotent, never prompts.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  cmake g++ ninja-build ccache pkg-config git
  qt6-base-dev qt6-declarative-dev qt6-declarative-private-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
  qml6-module-qt-labs-folderlistmodel
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qttest qml6-module-qtquick-shapes
  qcoro-qt6-dev libsqlite3-dev sqlite3 libmpv-dev mpv libzip-dev nlohmann-json3-dev libgumbo-dev
  yt-dlp fonts-noto-core fonts-beng-extra woff2 fonts-material-design-icons-iconfont
  libcpp-httplib-dev libbenchmark-dev libgtest-dev
  espeak-ng sox libsox-fmt-mp3 opus-tools
  xvfb xauth libgl1-mesa-dri x11-utils imagemagick
  python3-pyatspi at-spi2-core dbus dbus-x11 xdotool iproute2 util-linux
  orca speech-dispatcher speech-dispatcher-espeak-ng openbox bsdutils
)
# node/npm for the web fonts: the machine's own Node.js when present, else Debian's.
command -v npm >/dev/null 2>&1 || APT_PACKAGES+=(nodejs npm)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "setup-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Web fonts: npm ships woff2 subsets, the build converts them to ttf.
FONT_DIR=third_party/fonts
if [ ! -d "$FONT_DIR/node_modules/@fontsource/poppins" ] || [ ! -d "$FONT_DIR/node_modules/@fontsource/galada" ] \
   || [ ! -d "$FONT_DIR/node_modules/@fontsource/atma" ] || [ ! -d "$FONT_DIR/node_modules/@fontsource/hind-siliguri" ]; then
  (cd "$FONT_DIR" && npm install --no-audit --no-fund --no-package-lock --silent)
fi
echo "setup-deps: ok"
