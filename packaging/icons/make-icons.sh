#!/usr/bin/env bash
# Renders the hicolor PNG icons from the geometry of quelmarsaas.svg (ImageMagick without an SVG
# reader draws the same shapes). Run after changing the icon; the PNGs are kept in the tree.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256 512; do
  big=$((size * 4)) # drawn four times larger, then scaled down for smooth edges
  s() { awk -v v="$1" -v b="$big" 'BEGIN { printf "%.2f", v * b / 64 }'; }
  convert -size "${big}x${big}" xc:none \
    -fill '#1f6fb2' -draw "roundrectangle $(s 4),$(s 4) $(s 60),$(s 60) $(s 9),$(s 9)" \
    -fill none -stroke white -strokewidth "$(s 6)" -draw "circle $(s 31),$(s 30) $(s 44),$(s 30)" \
    -draw "stroke-linecap round line $(s 36),$(s 36) $(s 46),$(s 47)" \
    -resize "${size}x${size}" -strip "PNG32:${size}.png"
done
