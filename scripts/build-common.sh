# Shared by run.sh and test.sh.
BUILD_DIR="${VELISTO_BUILD_DIR:-$PWD/build}"

velisto_setup_and_build() {
  ./scripts/setup-deps.sh
  # The clone may live in a new folder each time: let ccache hit anyway.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  # Precompiled headers: ccache caches their users only with these.
  export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    # Release by default: full debug info makes every test program ~160 MB,
    # more than a small CI disk holds. VELISTO_BUILD_TYPE=RelWithDebInfo for gdb.
    # shellcheck disable=SC2086
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${VELISTO_BUILD_TYPE:-Release}" ${VELISTO_CMAKE_ARGS:-}
  fi
  if [ $# -gt 0 ]; then
    cmake --build "$BUILD_DIR" --target "$@"
  else
    cmake --build "$BUILD_DIR"
  fi
}
