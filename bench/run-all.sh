#!/bin/sh
# Runs the benchmarks of one build directory and prints them together: the audio core (Google
# Benchmark), Vantor Map's and Vantor Send's whole processBlock, their group map panels, and LV2 run() of the peer equalisers and our
# bundles through the lilv host, then the Map and the peers head to head. Builds what is missing first (2 jobs).
# usage: bench/run-all.sh BUILD_DIR
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$1

cmake --build "$build" -j 2 --target core_bench vantor-map-bench vantor-send-bench vantor-lv2-bench vantor-map-versus \
    vantor-map-panel-bench vantor-send-panel-bench >/dev/null

echo "== Audio core"
"$build/bench/core/core_bench"
echo
echo "== Vantor Map and Vantor Send processBlock"
"$build/bench/plugins/vantor-map-bench"
"$build/bench/plugins/vantor-send-bench"
echo
echo "== Group map panel: one refresh plus one paint"
"$build/bench/ui/vantor-map-panel-bench"
"$build/bench/ui/vantor-send-panel-bench"
echo
echo "== LV2 run(): peer equalisers and our bundles"
# The custom target knows the bundle, URI and settings; drop the build tool's progress lines.
cmake --build "$build" --target lv2_bench | sed '/^\[[0-9]*\/[0-9]*\]/d'
echo
echo "== Vantor Map head to head with the peer equalisers, one round of each in turn"
"$build/bench/lv2/vantor-map-versus"
echo
echo "== Message thread with each editor open and music playing"
cmake --build "$build" -j 2 --target vantor-map-editor-load vantor-send-editor-load >/dev/null
for plugin in map send; do
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/editor/vantor-$plugin-editor-load"
done
