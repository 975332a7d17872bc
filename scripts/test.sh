#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test with ctest:
# the Release build with the plug-ins, then the core and its tests under AddressSanitizer
# with UndefinedBehaviorSanitizer and under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

for sanitizer in address,undefined thread; do
  dir=$root/build-${sanitizer//,/-}
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVANTOR_PLUGINS=OFF -DVANTOR_SANITIZE=$sanitizer
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
