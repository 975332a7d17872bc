#!/usr/bin/env bash
# Renders a short demo through the installed plug-ins with our own LV2 host: a dry source,
# the source equalised by Vantor Send, and placed by Vantor Map (panned right, pushed back,
# narrowed, low end cut).
set -euo pipefail
build=${1:?usage: render-demo.sh BUILD_DIR OUT_DIR}
out=${2:?usage: render-demo.sh BUILD_DIR OUT_DIR}
host=$build/tools/vantor-lv2host
map_uri=https://qor.audio/plugins/vantor-map
send_uri=https://qor.audio/plugins/vantor-send

# Two seconds of a plucked chord with a little noise, stereo, 48 kHz.
sox -n -r 48000 -c 2 -b 16 "$out/dry.wav" \
  synth 2 pluck C3 pluck E3 pluck G3 pluck C4 pinknoise vol 0.05 remix 1-4,5 2-5 \
  fade 0 2 0.3 norm -3

"$host" -p pan=0.8 -p depth=0.6 -p width=0.5 \
        -p eq4_shape=1 -p eq4_frequency=300 -p eq4_slope=2 \
        "$HOME/.lv2/Vantor Map.lv2" "$map_uri" "$out/dry.wav" "$out/map.wav"
echo "Demo rendered through the installed Vantor Map LV2: $out/dry.wav -> $out/map.wav"

"$host" -p eq1_gain=-9 -p eq1_frequency=250 -p eq3_gain=8 -p eq3_frequency=5000 -p eq3_q=0.5 \
        "$HOME/.lv2/Vantor Send.lv2" "$send_uri" "$out/dry.wav" "$out/send.wav"
echo "Demo rendered through the installed Vantor Send LV2: $out/dry.wav -> $out/send.wav"
