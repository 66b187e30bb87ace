#!/usr/bin/env bash
# A private PostgreSQL cluster for tests and benchmarks: initdb into DIR, served on a Unix socket
# in DIR only (no TCP port), removed by stop. PostgreSQL refuses to run as root, so as root the
# cluster runs as the system user quillo-pg (made when missing).
# Usage: tools/pg-cluster.sh start DIR   prints the store URL
#        tools/pg-cluster.sh stop DIR
#        tools/pg-cluster.sh down DIR   stops the server at once, as a crash would, keeping the data
#        tools/pg-cluster.sh up DIR     starts it again
# With QUILLO_PG_DURABLE=1 the cluster syncs its commits as a deployment does (benchmarks).
set -euo pipefail
cmd=${1:?start, stop, down or up}
dir=${2:?the cluster directory}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bin/initdb" ] || { echo "pg-cluster: PostgreSQL is not installed (apt-get install postgresql)" >&2; exit 1; }

user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  user=quillo-pg
  id -u "$user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
fi
as_user() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u "$user" -- "$@"; else "$@"; fi
}
url="postgresql:///postgres?host=$dir&user=postgres"

start() {
  as_user "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null
}

case "$cmd" in
  start)
    if [ -d "$dir/data" ]; then as_user "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true; fi
    rm -rf "$dir"
    mkdir -p "$dir"
    chmod 700 "$dir"
    [ "$(id -u)" -eq 0 ] && chown "$user" "$dir"
    as_user "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C >"$dir/initdb.log"
    # Tests want speed, not durability across a power cut: the machine stays up, so a commit
    # written to the kernel (synchronous_commit stays on) survives the server's crash.
    cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$dir'
max_connections = 500
shared_buffers = 128MB
CONF
    if [ "${QUILLO_PG_DURABLE:-0}" != 1 ]; then
      printf 'fsync = off\nfull_page_writes = off\n' >>"$dir/data/postgresql.conf"
    fi
    start
    echo "$url"
    ;;
  down)
    as_user "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null
    ;;
  up)
    start
    ;;
  stop)
    if [ -d "$dir/data" ]; then as_user "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true; fi
    rm -rf "$dir"
    ;;
  *)
    echo "pg-cluster: unknown command $cmd" >&2
    exit 2
    ;;
esac
