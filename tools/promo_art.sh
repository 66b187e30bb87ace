#!/usr/bin/env bash
# Draws the house cross-promotion pictures into assets/promo/ and the web app's icons into
# web/app/ from the game's own ball and card art. Run after changing the skins or the cards; the
# pictures are committed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
game="$here/build/quillomar"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
mkdir -p "$here/assets/promo" "$here/web/app"
# draw SCENE then PATH WIDTH HEIGHT for each picture of it
draw() {
  local scene=$1
  shift
  local requests='{"cmd":"advance","seconds":0.5}'
  while (($#)); do
    requests+=$'\n'"{\"cmd\":\"screenshot\",\"path\":\"$1\",\"width\":$2,\"height\":$3}"
    shift 3
  done
  printf '%s\n{"cmd":"quit"}\n' "$requests" |
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$game" --headless --automation --lang en \
      --data-dir "$data" --scene "$scene" --backend http://127.0.0.1:9 >/dev/null
}
draw promo-balls "$here/assets/promo/balls.png" 720 960
draw promo-crates "$here/assets/promo/crates.png" 720 960
draw app-icon "$here/web/app/icon-512.png" 512 512 "$here/web/app/icon-192.png" 192 192
echo "wrote assets/promo/balls.png, crates.png and web/app/icon-512.png, icon-192.png"
