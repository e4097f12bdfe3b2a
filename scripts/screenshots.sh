#!/usr/bin/env bash
# Renders every page of the main window into docs/hoofdscherm-<page>.png. The pages are grabbed from the
# widgets on Qt's offscreen platform, so no display is needed. docs/systeemvak.png shows the window with
# the tray icon beside it, photographed on a desktop of its own (Xvfb with trayer).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null
cmake --build build --target rvx_screenshots rvx_tray_screenshot >/dev/null
QT_QPA_PLATFORM=offscreen ./build/tests/gui/rvx_screenshots docs 2>/dev/null
./build/tests/gui/rvx_tray_screenshot docs/systeemvak.png
