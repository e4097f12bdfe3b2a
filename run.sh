#!/usr/bin/env bash
# Sets up the machine, builds and starts the bridge.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/build.sh
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
exec ./build/src/app/DravelRVX
