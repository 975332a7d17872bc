#!/usr/bin/env bash
# jalv.gtk3, an independent LV2 host with a window, shows the plug-in's own editor under a
# virtual display on a private JACK server with the dummy driver. The test finds the editor's
# window at its default size in the window tree, takes a screenshot of the screen and finds the
# editor in it: the face's top 100 rows (plate, badge, titles, section bar) match an offscreen
# render of the same editor.
# usage: jalv-gtk-window.sh BUNDLE_DIR PLUGIN_URI WIDTH HEIGHT SCREENSHOTS_PROGRAM EDITOR_PNG
#   SCREENSHOTS_PROGRAM writes the offscreen renders, EDITOR_PNG among them.
# environment: TMP_ROOT, JACKD, JACK_WAIT, JALV_GTK
set -euo pipefail
if [ -z "${VANTOR_UNDER_XVFB:-}" ]; then
  exec env VANTOR_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
bundle=$1 uri=$2 width=$3 height=$4 screenshots=$5 editor_png=$6

work=$(mktemp -d "$TMP_ROOT/jalv-gtk-XXXXXX")
export JACK_DEFAULT_SERVER="vantor-gtk-test-$$-${work##*-}"
export LV2_PATH=$(dirname "$bundle")
export HOME=$work # jalv and GTK keep their settings out of the user's own
jackd_pid="" jalv_pid=""
cleanup() {
  for pid in $jalv_pid $jackd_pid; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- jalv:"; cat "$work/jalv.log" 2>/dev/null || true; exit 1; }

"$screenshots" "$work/renders" >/dev/null || fail "no offscreen render"
reference=$work/renders/$editor_png

"$JACKD" -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
"$JACK_WAIT" -w -t 10 >/dev/null 2>&1 || { cat "$work/jackd.log"; fail "jackd did not start"; }

"$JALV_GTK" "$uri" >"$work/jalv.log" 2>&1 &
jalv_pid=$!

# The editor's own X window, at its default size: "  0x... (has no name): ()  800x845+0+25  +0+25".
window=""
for _ in $(seq 300); do
  window=$(xwininfo -root -tree | grep -E "\) +${width}x${height}\+[0-9]+\+[0-9]+ +\+[0-9]+\+[0-9]+" | head -1 || true)
  [ -n "$window" ] && break
  kill -0 "$jalv_pid" 2>/dev/null || fail "jalv.gtk3 exited while loading"
  sleep 0.1
done
[ -n "$window" ] || { xwininfo -root -tree; fail "no window of ${width}x${height}"; }

# Painting follows mapping, and the host may still move the window into its own: take the
# window's place and a screenshot until the face is found there or 15 s have passed.
found=""
for _ in $(seq 30); do
  sleep 0.5
  window=$(xwininfo -root -tree | grep -E "\) +${width}x${height}\+[0-9]+\+[0-9]+ +\+[0-9]+\+[0-9]+" | tail -1 || true)
  read -r x y < <(sed -E 's/.* \+(-?[0-9]+)\+(-?[0-9]+) *$/\1 \2/' <<<"$window")
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "${width}x100+${x}+${y}" +repage "$work/face.png"
  convert "$reference" -crop "${width}x100+0+0" +repage "$work/expected.png"
  differing=$(compare -metric AE -fuzz 6% "$work/face.png" "$work/expected.png" null: 2>&1 || true)
  differing=${differing%% *}
  if [ "${differing%.*}" -lt $((width * 100 / 50)) ] 2>/dev/null; then found=yes; break; fi
done
kill -0 "$jalv_pid" 2>/dev/null || fail "jalv.gtk3 stopped while showing the editor"
[ -n "$found" ] || { cp "$work/screen.png" "$TMP_ROOT/last-jalv-screen.png" 2>/dev/null || true; fail "the editor's face is not on the screen ($differing pixels of ${width}x100 differ)"; }
echo "editor window: $window"
echo "jalv.gtk3 shows the editor at ${width}x${height} at +$x+$y; its face matches the offscreen render ($differing pixels differ)"
