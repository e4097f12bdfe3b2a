#!/usr/bin/env bash
# Installs the Debian packages the bridge needs to build, run and be tested.
# Does nothing (and needs no network) when every package is already present.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config ccache clang clang-format
  # Qt 6: core, network, widgets, sql with the SQLite and ODBC drivers, test
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-odbc
  # database access: unixODBC, FreeTDS for SQL Server, psqlODBC for the test server
  unixodbc unixodbc-dev tdsodbc odbc-postgresql postgresql-15 libsqlite3-dev
  # settings file DOM, CRC-32, release signatures (checked with libsodium, made with minisign)
  libpugixml-dev zlib1g-dev libsodium-dev minisign
  # test peers and screenshots; a real tray (trayer) driven by the mouse (xdotool, xwininfo)
  tinyproxy python3 openssl xvfb xauth fonts-dejavu-core fonts-liberation trayer xdotool x11-utils
  # the service unit's check (systemd-analyze), the .deb with its computed dependencies, its lint
  systemd dpkg-dev file lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "set-up: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
