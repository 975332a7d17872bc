#!/usr/bin/env bash
# Runs a command with a private, empty /tmp, so plug-ins loaded by a test open their group
# directories there and never in the real /tmp of the user running the tests. HOME moves
# into it too: hosts scan ~/.lv2, so a test must never pick up (or race) an installed copy.
#   usage: private-tmp.sh KEEP_DIR... -- COMMAND [ARGS...]
# Each KEEP_DIR under /tmp (the source and build trees of a checkout in /tmp) stays visible.
set -euo pipefail

inner='
set -e
keep=""
while [ "$1" != "--" ]; do keep="$keep $1"; shift; done
shift
outer=/run/vantor-outer-tmp
mkdir -p "$outer" 2>/dev/null || { outer=$HOME/.cache/vantor-outer-tmp; mkdir -p "$outer"; }
mount --bind /tmp "$outer"
mount -t tmpfs -o mode=1777 tmpfs /tmp
for dir in $keep; do
  case "$dir" in
    /tmp/*) mkdir -p "$dir" && mount --bind "$outer${dir#/tmp}" "$dir" ;;
  esac
done
export HOME=/tmp/home
mkdir -p "$HOME"
exec "$@"
'
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --mount sh -c "$inner" private-tmp "$@"
fi
exec unshare --mount --map-root-user sh -c "$inner" private-tmp "$@"
