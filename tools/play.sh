#!/usr/bin/env bash
# Installs what is missing, builds the game and the backend (not the tests and benchmarks), and
# starts the game with its embedded backend.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
QUILLO_TARGETS="quillomar quillomar-backend" "$here/tools/setup.sh" "$here/build"
exec "$here/build/quillomar" "$@"
