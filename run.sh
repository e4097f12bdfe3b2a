#!/usr/bin/env bash
# Sets up the machine, builds, prepares the demo program folder build/demo/ and starts the bridge from it.
# Without a display the bridge runs on Qt's offscreen platform; Ctrl+C ends it with the normal shutdown.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/build.sh
./scripts/demo.sh
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  echo "run: no display, the window runs offscreen; stop the bridge with Ctrl+C"
fi
exec ./build/demo/DravelRVX
