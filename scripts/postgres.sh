#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests and benchmarks, reached through psqlODBC.
#
#   postgres.sh start <folder>    creates the cluster in <folder> (made if missing), starts it on a free
#                                 loopback port and writes <folder>/env: shell-quoted lines NAME=value to export
#   postgres.sh restart <folder>  restarts it on the same port (every client connection is cut)
#   postgres.sh stop <folder>     stops it and removes <folder>
#
# PostgreSQL refuses to run as root, so the server runs as the `postgres` user in a folder it owns.
# The ODBC driver list is private (ODBCSYSINI) so that psqlODBC does not log every connection to /tmp.
set -euo pipefail

command=${1:-}
folder=${2:-}
[ -n "$command" ] && [ -n "$folder" ] || { echo "usage: $0 start|restart|stop <folder>" >&2; exit 2; }

bin=/usr/lib/postgresql/15/bin
as_postgres=()
[ "$(id -u)" -eq 0 ] && as_postgres=(runuser -u postgres --)

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

odbc_driver() {
  local name=$1
  for dir in /usr/lib/x86_64-linux-gnu/odbc /usr/lib/aarch64-linux-gnu/odbc /usr/lib/odbc; do
    [ -f "$dir/$name" ] && { echo "$dir/$name"; return; }
  done
  echo "$name"
}

write_odbcinst() {
  cat >"$folder/odbcinst.ini" <<EOF
[PostgreSQL Unicode]
Description=PostgreSQL ODBC driver (Unicode version)
Driver=$(odbc_driver psqlodbcw.so)
Debug=0
CommLog=0

[FreeTDS]
Description=TDS driver (Sybase/MS SQL)
Driver=$(odbc_driver libtdsodbc.so)
EOF
  : >"$folder/odbc.ini"
}

start_server() {
  local port=$1
  "${as_postgres[@]}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
    -o "-p $port -k $folder -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off" start >/dev/null
}

case "$command" in
start)
  mkdir -p "$folder"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$folder"
  chmod 0755 "$folder"
  password="rvx-$(date +%s%N)"
  printf '%s\n' "$password" >"$folder/password"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$folder/password"
  "${as_postgres[@]}" "$bin/initdb" -D "$folder/data" -U rvx --pwfile="$folder/password" \
    -A scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$folder/initdb.log" 2>&1 ||
    { cat "$folder/initdb.log" >&2; exit 1; }
  started=
  for _ in 1 2 3 4 5; do
    port=$(free_port)
    if start_server "$port"; then started=1; break; fi
  done
  [ -n "$started" ] || { cat "$folder/server.log" >&2; exit 1; }
  echo "$port" >"$folder/port"
  write_odbcinst
  {
    printf 'ODBCSYSINI=%q\n' "$folder"
    printf 'ODBCINI=%q\n' "$folder/odbc.ini"
    printf 'RVX_PG_ODBC=%q\n' "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=$port;UseServerSidePrepare=0;"
    printf 'RVX_PG_USER=%q\n' rvx
    printf 'RVX_PG_PASSWORD=%q\n' "$password"
    printf 'RVX_PG_FOLDER=%q\n' "$folder"
  } >"$folder/env"
  ;;
restart)
  "${as_postgres[@]}" "$bin/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null
  start_server "$(cat "$folder/port")"
  ;;
stop)
  if [ -f "$folder/data/postmaster.pid" ]; then
    "${as_postgres[@]}" "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$folder"
  ;;
*)
  echo "usage: $0 start|restart|stop <folder>" >&2
  exit 2
  ;;
esac
