#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test and a short run of every benchmark through CTest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/format.sh --check
./scripts/build.sh
export QT_QPA_PLATFORM=offscreen QTEST_DISABLE_STACK_DUMP=1

# A throwaway PostgreSQL server for the database tests, stopped again on every way out.
root=$(pwd)
pg_folder=$(mktemp -d /tmp/rvx-pg.XXXXXX)
trap '"$root/scripts/postgres.sh" stop "$pg_folder"' EXIT
trap 'exit 130' INT TERM HUP
"$root/scripts/postgres.sh" start "$pg_folder"
set -a
# shellcheck source=/dev/null
. "$pg_folder/env"
set +a

cd build
ctest --output-on-failure --parallel "$(nproc)" "$@"
