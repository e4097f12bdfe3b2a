#!/usr/bin/env bash
# Sets up the machine, builds, prepares the demo program folder build/demo/ and starts the bridge from it.
# Without a display the service program runs it (no window, the activity log on the terminal); Ctrl+C ends
# it with the normal shutdown.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/build.sh
./scripts/demo.sh
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display, the bridge runs headless; stop it with Ctrl+C"
  exec ./build/demo/dravelrvxd
fi
exec ./build/demo/DravelRVX
