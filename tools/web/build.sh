#!/usr/bin/env bash
# Builds the web build's libraries (tools/web/deps.sh) and its pages into WEB_BUILD.
# Usage: tools/web/build.sh [web-build-dir [extra cmake arguments...]]   (default: build-web)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
web=${1:-"$here/build-web"}
shift || true
"$here/tools/web/deps.sh" "$web"
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$here" -B "$web" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$web/deps/web.cmake" \
  -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$web" -j "$jobs"
