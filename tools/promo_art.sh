#!/usr/bin/env bash
# Draws the house cross-promotion pictures into assets/promo/ from the game's own ball and card
# art. Run after changing the skins or the cards; the pictures are committed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
game="$here/build/quillomar"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
mkdir -p "$here/assets/promo"
for scene in balls crates; do
  printf '%s\n' '{"cmd":"advance","seconds":0.5}' \
    "{\"cmd\":\"screenshot\",\"path\":\"$here/assets/promo/$scene.png\",\"width\":720,\"height\":960}" \
    '{"cmd":"quit"}' |
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$game" --headless --automation --lang en \
      --data-dir "$data" --scene "promo-$scene" --backend http://127.0.0.1:9 >/dev/null
done
echo "wrote $here/assets/promo/balls.png and crates.png"
