#!/usr/bin/env bash
# Installs the Debian packages the build needs (only the missing ones) and builds the tree.
# Usage: tools/setup.sh [build-dir [extra cmake arguments...]]
# QUILLO_TARGETS="a b" builds only those targets (and what they need); unset, everything.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
shift || true

"$here/tools/install-missing.sh" "$here/tools/packages.txt"

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" ${QUILLO_TARGETS:+--target $QUILLO_TARGETS}
