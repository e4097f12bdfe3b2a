#!/usr/bin/env bash
# Configures (once) and builds the project into build/. Extra arguments go to the configure step.
#
# A build made here trusts a release key of its own, made in build/update-test-key/ the first time, so that
# the update tests can sign builds. It is no release key: its secret half stays in build/ and is never
# committed. A release is configured with the maintainers' public key instead (README, "Updates").
set -euo pipefail
cd "$(dirname "$0")/.."
configure=()
if ! grep -q '^RVX_UPDATE_PUBLIC_KEY:STRING=.' build/CMakeCache.txt 2>/dev/null; then
  key_dir=build/update-test-key
  if [ ! -f "$key_dir/minisign.pub" ]; then
    mkdir -p "$key_dir"
    minisign -G -W -p "$key_dir/minisign.pub" -s "$key_dir/minisign.key" >/dev/null
  fi
  configure+=(-DRVX_UPDATE_PUBLIC_KEY="$(tail -n 1 "$key_dir/minisign.pub")"
              -DRVX_UPDATE_TEST_SECRET_KEY="$PWD/$key_dir/minisign.key")
fi
if [ ! -f build/build.ninja ] || [ ${#configure[@]} -gt 0 ]; then
  launcher=()
  # Compiler cache: paths are taken relative to the checkout, so other checkouts share the results.
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${configure[@]}" "$@" >/dev/null
fi
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake --build build --parallel "$(nproc)"
