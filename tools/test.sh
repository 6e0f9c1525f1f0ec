#!/usr/bin/env bash
# Installs what is missing (LibreOffice too, the outside reader of the tests
# labelled "reference"), builds and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh" --with-reference
"$root/tools/build.sh"
cd "${ULVEK_BUILD_DIR:-$root/build}"
# Many tests spend much of their time waiting on a program or server they
# started: twice as many test suites as cores keep the cores busy.
jobs=${ULVEK_JOBS:-$(nproc)}
ctest --output-on-failure -j "${ULVEK_TEST_JOBS:-$((2 * jobs))}" "$@"
