#!/usr/bin/env bash
# Renders every page of the main window into docs/hoofdscherm-<page>.png. The pages are grabbed from the
# widgets on Qt's offscreen platform, so no display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null
cmake --build build --target rvx_screenshots >/dev/null
QT_QPA_PLATFORM=offscreen ./build/tests/gui/rvx_screenshots docs 2>/dev/null
