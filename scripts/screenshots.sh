#!/usr/bin/env bash
# Writes the screenshots the README shows into docs/: each plug-in's editor and panels rendered
# offscreen at scale 1 and 2, and Vantor Map's Standalone window as a virtual display shows it.
# Usage: scripts/screenshots.sh [build dir]   (default: build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
# The whole script runs on a virtual display of its own.
if [ -z "${VANTOR_UNDER_XVFB:-}" ]; then
  exec env VANTOR_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build"
fi

cmake --build "$build" --target map_screenshots send_screenshots VantorMap_Standalone
mkdir -p "$root/docs"
for plugin in map send; do
  "$build/tests/ui/${plugin}_screenshots" "$root/docs"
done

# The Standalone with a private HOME for its settings file: once its window shows, the
# screen is taken and cut to the window.
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$home"' EXIT
HOME=$home "$build/map/VantorMap_artefacts/Release/Standalone/Vantor Map" >/dev/null 2>&1 &
pid=$!
geometry=""
for _ in $(seq 100); do
  geometry=$(xwininfo -root -tree | grep '"Vantor Map"' | grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+' | head -1 || true)
  [ -n "$geometry" ] && break
  sleep 0.1
done
[ -n "$geometry" ] || { echo "no Standalone window"; exit 1; }
sleep 2 # its first paints
size=${geometry%% *} position=${geometry##* }
import -window root -crop "${size%%+*}${position}" +repage "$root/docs/map-standalone.png"
echo "$root/docs/map-standalone.png"
