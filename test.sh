#!/usr/bin/env bash
# Installs what is missing, builds everything, runs every test.
#   ./test.sh             the plain build (build/)
#   ./test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer (build-sanitize/)
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = "--sanitize" ]; then
  export VELISTO_BUILD_DIR="${VELISTO_BUILD_DIR:-$PWD/build-sanitize}"
  export VELISTO_BUILD_TYPE=RelWithDebInfo
  export VELISTO_CMAKE_ARGS="-DVELISTO_SANITIZE=ON -DVELISTO_BUILD_BENCH=OFF"
  # Qt and Mesa keep some allocations until exit: leaks are not what this run looks for.
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
source scripts/build-common.sh
velisto_setup_and_build
export QT_QPA_PLATFORM=offscreen LC_NUMERIC=C
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 600
