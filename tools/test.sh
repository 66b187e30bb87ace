#!/usr/bin/env bash
# Installs what is missing, builds the game and its web build with warnings as errors, and runs
# every test headless (the browser tests in headless Chromium).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/setup.sh" "$here/build" -DQUILLO_WERROR=ON -DQUILLO_WEB_BUILD_DIR="$here/build-web"
# The web build, whose pages the browser tests load (its libraries are cached in build-web).
"$here/tools/web/build.sh" "$here/build-web" -DQUILLO_WERROR=ON
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
jobs=$(nproc 2>/dev/null || echo 2)
cd "$here/build"
ctest --output-on-failure -j "$jobs" --timeout 600
