#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test with ctest: the
# Release build with the plug-ins in real hosts (the editors too), then the core, the peer
# network and both plug-ins' processors under AddressSanitizer with UndefinedBehaviorSanitizer
# and under ThreadSanitizer, with JUCE and each plug-in's shared code instrumented, and the
# editors opened and closed in hosts under AddressSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# ccache keys paths relative to the checkout, so every build tree of it, and other checkouts of
# the same sources, reuse what one of them compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

# One tree per sanitizer, without the format wrappers (the processor tests link each plug-in's
# shared code) and building only the test executables and their agents. The audio thread test
# counts allocations through its own allocator and runs only in the Release build. Under
# AddressSanitizer the editors' host tests (tests/editors) also build the VST3, LV2 and
# Standalone of both plug-ins and their host, so that opening and closing the editors during
# playback runs instrumented, with leaks checked at exit; under ThreadSanitizer they do not run.
export UBSAN_OPTIONS=print_stacktrace=1
for sanitizer in address,undefined thread; do
  dir=$root/build-${sanitizer//,/-}
  targets=(core_tests peers_tests map_tests send_tests) skipped=(-LE editors)
  if [ "$sanitizer" = address,undefined ]; then
    targets+=(editor_cycles) skipped=()
  fi
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVANTOR_PLUGIN_WRAPPERS=OFF -DVANTOR_BENCHMARKS=OFF -DVANTOR_SANITIZE=$sanitizer
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
  ctest --test-dir "$dir" "${skipped[@]}" --output-on-failure -j "$jobs"
done
