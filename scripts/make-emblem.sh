#!/usr/bin/env bash
# Draws the maker's emblem, ui/kit/emblem_gold.png: a gold ring on black around a "V" whose
# arms meet at a point of the map, with eight dots for the instances of a group. A square
# 8-bit RGB image without alpha; the badge shows its top 92.5 % (the design stays inside it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/ui/kit/emblem_gold.png}
size=1254
cx=627
cy=580

dots=""
for i in 0 1 2 3 4 5 6 7; do
  read -r x y < <(awk -v i="$i" -v cx="$cx" -v cy="$cy" \
    'BEGIN { a = i * 3.14159265 / 4; printf "%d %d\n", cx + 450 * sin(a), cy - 450 * cos(a) }')
  dots+=" circle $x,$y $((x + 32)),$y"
done

/usr/bin/convert -size ${size}x${size} xc:black \
  \( -size ${size}x${size} gradient:'#F6DDA4-#A9803E' \) \
  \( -size ${size}x${size} xc:black \
     -stroke white -strokewidth 44 -fill none -draw "circle $cx,$cy $cx,$((cy - 540))" \
     -stroke none -fill white -draw "$dots" \
     -draw "polygon 340,300 475,300 627,755 779,300 914,300 680,880 574,880" \
     -draw "circle $cx,880 $cx,945" \) \
  -composite -alpha off -depth 8 -define png:color-type=2 "$out"
echo "$out"
