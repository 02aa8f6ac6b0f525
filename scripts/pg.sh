#!/usr/bin/env bash
# Starts or stops a throw-away PostgreSQL cluster for the pg tests.
#   scripts/pg.sh start <dir>   prints the libpq connection keywords on its last line
#   scripts/pg.sh stop <dir>
#   scripts/pg.sh halt <dir>    stops the server and keeps the cluster (a database outage)
#   scripts/pg.sh resume <dir>  starts a halted cluster again
# The cluster belongs to an unprivileged user (vornapg) when run as root, listens only on a
# Unix socket inside <dir> and trusts local connections: it lives as long as one test run.
set -euo pipefail
cmd=$1 dir=$2
bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
port=${VORNA_PG_PORT:-55432}

as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u vornapg -- "$@"
    else
        "$@"
    fi
}

case $cmd in
start)
    owner=$(id -un)
    if [ "$(id -u)" -eq 0 ]; then
        id vornapg >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin vornapg
        owner=vornapg
    fi
    mkdir -p "$dir"
    chown "$owner" "$dir"
    chmod 700 "$dir"
    as_owner "$bindir/initdb" -D "$dir/data" -U "$owner" --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
    echo "$port" >"$dir/port"
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-k $dir -p $port -c listen_addresses='' -c fsync=off" start >/dev/null
    echo "host=$dir port=$port user=$owner dbname=postgres"
    ;;
halt)
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    ;;
resume)
    port=$(cat "$dir/port")
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-k $dir -p $port -c listen_addresses='' -c fsync=off" start >/dev/null
    ;;
stop)
    [ -d "$dir/data" ] && as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 start|stop|halt|resume <dir>" >&2
    exit 2
    ;;
esac
