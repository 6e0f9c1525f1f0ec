#!/usr/bin/env bash
# Configures and builds into build/ (or $ULVEK_BUILD_DIR). Extra arguments go to CMake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ULVEK_BUILD_DIR:-$root/build}
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR=$root
# the precompiled headers' checksums (cmake/PchChecksum.cmake) stand in for
# the headers themselves, which took the cache a second to hash per unit
export CCACHE_PCH_EXTSUM=1
# Debug information names the build folder; without this every checkout of the
# sources would miss the cache that another one filled.
export CCACHE_NOHASHDIR=1
# rcc stamps each resource with its file's time, which is the time of the
# checkout; the program reads no resource's time, and without the stamps the
# compiled resources of another checkout come from the cache too.
export QT_RCC_SOURCE_DATE_OVERRIDE=${QT_RCC_SOURCE_DATE_OVERRIDE:-1}
jobs=${ULVEK_JOBS:-$(nproc)}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
elif [ $# -gt 0 ]; then
  cmake -S "$root" -B "$build" "$@"
fi
cmake --build "$build" -j "$jobs"
