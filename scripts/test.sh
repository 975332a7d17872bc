#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test with ctest:
# the Release build with the plug-ins, then the core and its tests under AddressSanitizer
# with UndefinedBehaviorSanitizer and under ThreadSanitizer, then the same two sanitizers on
# the plug-ins' processor tests, with JUCE and each plug-in's shared code instrumented, and the
# editors opened and closed in hosts under AddressSanitizer.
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

# No format wrappers: the processor tests link each plug-in's shared code. The audio thread
# test counts allocations through its own allocator and runs only in the Release build.
# Under AddressSanitizer the editors' host tests also build the VST3, LV2 and Standalone of
# both plug-ins and their host, so that opening and closing the editors during playback runs
# instrumented, with leaks checked at exit.
export UBSAN_OPTIONS=print_stacktrace=1
for sanitizer in address,undefined thread; do
  dir=$root/build-processors-${sanitizer//,/-}
  targets=(map_tests send_tests) labels=processor
  if [ "$sanitizer" = address,undefined ]; then
    targets+=(editor_cycles) labels="processor|editors"
  fi
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVANTOR_PLUGIN_WRAPPERS=OFF -DVANTOR_BENCHMARKS=OFF -DVANTOR_SANITIZE=$sanitizer
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
  ctest --test-dir "$dir" -L "$labels" --output-on-failure -j "$jobs"
done
