#!/usr/bin/env bash
# Makes the web app's icons in web/icons from the red seal of the Chinese logo, on the
# opening's paper colour. Run again when the logo changes; the icons are kept in the repo.
set -euo pipefail
cd "$(dirname "$0")/../.."
IM=$(command -v convert-im6.q16 || command -v convert)
PAPER='#EFE7D3'
seal() { "$IM" assets/pictures/logo_chs.png -crop 110x110+792+111 +repage "$@"; }
# Plain icons: the seal fills most of the square.
for size in 192 512; do
  inner=$((size * 78 / 100))
  seal -resize ${inner}x${inner} -background "$PAPER" -gravity center -extent ${size}x${size} \
    -strip -colors 64 "PNG8:web/icons/icon-$size.png"
done
# Maskable: the seal inside the central safe circle, so any mask shape keeps it whole.
seal -resize 300x300 -background "$PAPER" -gravity center -extent 512x512 -strip -colors 64 PNG8:web/icons/maskable-512.png
# The page's own favicon (small: the browser fetches it with the game's first files) and
# Apple's home-screen icon.
seal -resize 38x38 -background "$PAPER" -gravity center -extent 48x48 -strip -colors 64 PNG8:web/icons/icon-48.png
seal -resize 140x140 -background "$PAPER" -gravity center -extent 180x180 -strip -colors 64 PNG8:web/icons/apple-touch-icon.png
ls -l web/icons
