#!/usr/bin/env bash
# Runs a command with a private, empty /tmp, so plug-ins loaded by a test open their group
# directories there and never in the real /tmp of the user running the tests.
set -euo pipefail
inner='mount -t tmpfs -o mode=1777 tmpfs /tmp && exec "$@"'
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --mount sh -c "$inner" private-tmp "$@"
fi
exec unshare --mount --map-root-user sh -c "$inner" private-tmp "$@"
