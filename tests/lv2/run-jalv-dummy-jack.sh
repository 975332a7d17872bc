#!/usr/bin/env bash
# jalv, an independent LV2 host, runs the bundle's plug-in under a private JACK server with the
# dummy driver: the plug-in must register its audio ports, keep running and exit cleanly.
# usage: run-jalv-dummy-jack.sh BUNDLE_DIR PLUGIN_URI AUDIO_INPUTS AUDIO_OUTPUTS
# environment: TMP_ROOT, JACKD, JALV, JACK_WAIT, JACK_LSP
set -euo pipefail
bundle=$1 uri=$2 audio_inputs=$3 audio_outputs=$4

work=$(mktemp -d "$TMP_ROOT/jalv-XXXXXX")
export JACK_DEFAULT_SERVER="vantor-lv2-test-$$-${work##*-}"
export LV2_PATH=$(dirname "$bundle")
client=vantor-under-test
jackd_pid="" jalv_pid=""

cleanup() {
  exec 3>&- 2>/dev/null || true
  for pid in $jalv_pid $jackd_pid; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- jalv:"; cat "$work/jalv.log" 2>/dev/null || true; exit 1; }

"$JACKD" --no-realtime -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
"$JACK_WAIT" -w -t 10 >/dev/null 2>&1 || { cat "$work/jackd.log"; fail "jackd did not start"; }

# jalv reads commands from stdin and quits at its end: hold it open through a fifo.
mkfifo "$work/commands"
"$JALV" -x -n "$client" "$uri" <"$work/commands" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 3>"$work/commands"

ports=""
for _ in $(seq 100); do
  ports=$("$JACK_LSP" 2>/dev/null | grep "^$client:" || true)
  [ "$(grep -c ':audio_out_' <<<"$ports")" -ge "$audio_outputs" ] && break
  kill -0 "$jalv_pid" 2>/dev/null || fail "jalv exited while loading"
  sleep 0.1
done
[ "$(grep -c ":audio_in_" <<<"$ports")" -eq "$audio_inputs" ] || fail "expected $audio_inputs audio inputs, JACK lists: $ports"
[ "$(grep -c ":audio_out_" <<<"$ports")" -eq "$audio_outputs" ] || fail "expected $audio_outputs audio outputs, JACK lists: $ports"

# Run in real time for a while: the dummy driver calls the plug-in every 512 frames.
sleep 3
kill -0 "$jalv_pid" 2>/dev/null || fail "jalv stopped while running"

exec 3>&-
for _ in $(seq 100); do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$jalv_pid" 2>/dev/null && fail "jalv did not quit at the end of its input"
status=0; wait "$jalv_pid" || status=$?
jalv_pid=""
[ "$status" -eq 0 ] || fail "jalv exited with status $status"
grep -qiE "error|assert|fail|segmentation" "$work/jalv.log" && fail "jalv reported a problem"
grep -q "Block length: 512" "$work/jalv.log" || fail "jalv did not report its block length"
echo "jalv ran $uri with $audio_inputs audio inputs and $audio_outputs audio outputs"
cat "$work/jalv.log"
