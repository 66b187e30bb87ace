#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game with its embedded backend.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/setup.sh" "$here/build"
exec "$here/build/quillomar" "$@"
