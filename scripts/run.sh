#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, installs the plug-ins for this user and shows
# that they work: a demo sound rendered through the installed LV2 by an independent host.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
demo=$root/demo

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build"
"$root/scripts/install.sh" "$build"

mkdir -p "$demo"
"$root/scripts/render-demo.sh" "$build" "$demo"

if [ -n "${DISPLAY:-}" ] && [ -t 1 ]; then
  echo "Opening the Vantor Map Standalone (close its window to finish)."
  "$HOME/.local/bin/vantor-map" || true
fi
