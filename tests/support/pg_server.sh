#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests, in a folder of its own:
#   pg_server.sh start DIR   initdb into DIR, start on a free port, write DIR/server.env
#   pg_server.sh stop DIR    stop it and remove DIR
#   pg_server.sh halt DIR    stop it and keep everything, as a server that goes down
#   pg_server.sh resume DIR  start it again on the same port
# The server runs as an unprivileged user (postgres, else nobody) because the tests may run as
# root, which the server refuses. Connections over TCP need a password (scram); the test role's
# password is in DIR/pgpass, which the tests name as passfile in their server.conf.
set -euo pipefail

action=${1:?start or stop}
dir=${2:?folder}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/initdb" ] || { echo "pg_server.sh: PostgreSQL is not installed (scripts/setup.sh installs it)" >&2; exit 1; }

# The account the server runs as: ourselves, or an unprivileged one when we are root.
owner=""
if [ "$(id -u)" -eq 0 ]; then
    owner=postgres
    id "$owner" >/dev/null 2>&1 || owner=nobody
fi

as_owner() {
    if [ -n "$owner" ]; then
        runuser -u "$owner" -- "$@"
    else
        "$@"
    fi
}

# A port nobody listens on now, from the range that the system does not hand out by itself.
free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 12000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return
        fi
    done
}

# Starts the server in $dir on port $1; fails when the port is taken.
start_on() {
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/log/server.log" -w -t 60 start -o \
        "-p $1 -k $dir/socket -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" >/dev/null
}

case "$action" in
start)
    if [ -f "$dir/server.env" ]; then
        bash "$0" stop "$dir"
    fi
    rm -rf "$dir"
    mkdir -p "$dir/data" "$dir/socket" "$dir/log"
    if [ -n "$owner" ]; then
        chown "$owner" "$dir/data" "$dir/socket" "$dir/log"
        chmod 755 "$dir"
    fi
    password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
    printf '%s\n' "$password" >"$dir/pwfile"
    chmod 644 "$dir/pwfile"
    as_owner "$bin/initdb" -D "$dir/data" -U kes_admin --locale=C --encoding=UTF8 \
        --auth-local=trust --auth-host=scram-sha-256 --pwfile="$dir/pwfile" --no-sync >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    rm -f "$dir/pwfile"
    # A port can be taken between choosing it and the server binding it; then another is tried.
    started=0
    for attempt in 1 2 3 4 5; do
        port=$(free_port)
        if start_on "$port"; then
            started=1
            break
        fi
    done
    [ "$started" -eq 1 ] || { cat "$dir/log/server.log" >&2; exit 1; }
    psql=("$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir/socket" -p "$port" -U kes_admin -d postgres)
    "${psql[@]}" -c "create role kes_test login password '$password';" \
        -c "create database \"default\" owner kes_test;" \
        -c "create database other owner kes_test;"
    # The role that the tests connect as owns its databases but is no superuser.
    umask 077
    printf '127.0.0.1:%s:*:kes_test:%s\n' "$port" "$password" >"$dir/pgpass"
    cat >"$dir/server.env" <<ENV
host=127.0.0.1
port=$port
user=kes_test
passfile=$dir/pgpass
socket=$dir/socket
admin=kes_admin
ENV
    echo "PostgreSQL test server on port $port in $dir"
    ;;
halt)
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    ;;
resume)
    start_on "$(sed -n 's/^port=//p' "$dir/server.env")"
    ;;
stop)
    if [ -d "$dir/data" ]; then
        as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
*)
    echo "usage: pg_server.sh start|stop|halt|resume DIR" >&2
    exit 2
    ;;
esac
