#!/usr/bin/env bash
# Starts a Standalone under a virtual display, lets its message loop and timers run for a few
# seconds, and fails if it dies, asserts or crashes before that.
set -uo pipefail
program=${1:?usage: standalone-smoke.sh STANDALONE}
home=$(mktemp -d)
log=$home/log
trap 'rm -rf "$home"' EXIT

# A private HOME keeps the Standalone's settings file out of the user's own.
HOME=$home xvfb-run -a -s "-screen 0 1280x1024x24" timeout -s TERM 6 "$program" >"$log" 2>&1
status=$?
cat "$log"
if grep -qiE "assert|segmentation|abort" "$log"; then
  echo "the Standalone reported a failure"; exit 1
fi
# timeout's 124 means it was still running when stopped: what we want.
if [ "$status" -ne 124 ]; then
  echo "the Standalone exited early with status $status"; exit 1
fi
echo "the Standalone ran for 6 s"
