#!/usr/bin/env bash
# Installs what is missing, builds everything, runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/build-common.sh
velisto_setup_and_build
export QT_QPA_PLATFORM=offscreen LC_NUMERIC=C
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 600
