#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer,
# libFuzzer) in build-fuzz/ and runs each for a bounded time on its seed corpus.
#   scripts/fuzz.sh [seconds per target, default 600] [target ...]
# Findings land in build-fuzz/findings/<target>/; a crash stops that target.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
SECONDS_EACH="${1:-600}"; shift || true
BUILD=build-fuzz
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [ ! -f "$BUILD/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELISTO_FUZZ=ON -DVELISTO_BUILD_TESTS=OFF -DVELISTO_BUILD_BENCH=OFF
fi
ALL=(fuzz_change_feed fuzz_article_html fuzz_bookmark_import fuzz_playlist_json fuzz_preferences fuzz_site_zip)
TARGETS=("$@"); [ ${#TARGETS[@]} -gt 0 ] || TARGETS=("${ALL[@]}")
cmake --build "$BUILD" --target "${TARGETS[@]}"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen LC_NUMERIC=C
status=0
for t in "${TARGETS[@]}"; do
  name=${t#fuzz_}
  work="$BUILD/corpus/$name"; findings="$BUILD/findings/$name"
  mkdir -p "$work" "$findings"
  echo "== $t for ${SECONDS_EACH}s"
  # The seeds stay read-only in tests/; new inputs go to the work corpus.
  if ! "$BUILD/tests/fuzz/$t" -max_total_time="$SECONDS_EACH" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
       -artifact_prefix="$findings/" -print_final_stats=1 "$work" "tests/fuzz/corpus/$name" \
       > "$BUILD/$t.log" 2>&1; then
    echo "   FINDING: see $BUILD/$t.log and $findings/"; status=1
  else
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$BUILD/$t.log" | sed 's/^/   /'
  fi
done
exit $status
