#!/usr/bin/env bash
# Configures and builds the whole project (plug-ins, tools, tests, benchmarks) in Release.
# Usage: scripts/build.sh [build dir]   (default: build/ in the repository)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
jobs=$(nproc)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs"
