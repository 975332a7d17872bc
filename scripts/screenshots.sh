#!/usr/bin/env bash
# Writes the screenshots the README shows into docs/: each plug-in's panels rendered offscreen
# at scale 1 and 2. Usage: scripts/screenshots.sh [build dir]   (default: build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

cmake --build "$build" --target map_screenshots send_screenshots
mkdir -p "$root/docs"
for plugin in map send; do
  "$build/tests/ui/${plugin}_screenshots" "$root/docs"
done
