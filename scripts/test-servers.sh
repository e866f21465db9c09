#!/bin/sh
# Starts and stops the database servers the tests use: a PostgreSQL 15 and a MariaDB server on free loopback
# ports, with their data in a temporary folder.
#   scripts/test-servers.sh start ENVFILE   starts them and writes `export VAR=value` lines into ENVFILE
#   scripts/test-servers.sh stop ENVFILE    stops the servers named in ENVFILE and removes their data
set -eu

CMD="${1:-}"
ENVFILE="${2:-}"
if [ -z "$CMD" ] || [ -z "$ENVFILE" ]; then
    echo "usage: $0 start|stop ENVFILE" >&2
    exit 2
fi

PGBIN="$(ls -d /usr/lib/postgresql/15/bin 2>/dev/null || ls -d /usr/lib/postgresql/*/bin | tail -n 1)"

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# Runs a command as the postgres user when we are root (PostgreSQL refuses to run as root).
as_pg() {
    if [ "$(id -u)" = 0 ]; then
        su postgres -s /bin/sh -c "$1"
    else
        sh -c "$1"
    fi
}

start() {
    BASE="$(mktemp -d "${TMPDIR:-/tmp}/tallyport-servers.XXXXXX")"
    chmod 755 "$BASE"
    # Until both servers run, a failure stops whatever was started.
    echo "export TALLYPORT_TEST_SERVERS_DIR='$BASE'" >"$ENVFILE"
    trap 'echo "test servers could not be started; see $BASE" >&2; stop' EXIT

    # PostgreSQL
    PG_PORT="$(free_port)"
    mkdir "$BASE/pg"
    [ "$(id -u)" = 0 ] && chown postgres "$BASE/pg"
    as_pg "'$PGBIN/initdb' -D '$BASE/pg/data' -U postgres -A trust -E UTF8 --no-sync >'$BASE/pg/initdb.log' 2>&1"
    as_pg "'$PGBIN/pg_ctl' -D '$BASE/pg/data' -l '$BASE/pg/server.log' -w -t 60 \
        -o \"-p $PG_PORT -k '$BASE/pg' -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off\" start >/dev/null"
    as_pg "'$PGBIN/psql' -h 127.0.0.1 -p $PG_PORT -U postgres -q -c \"ALTER USER postgres PASSWORD 'tallyport'\" \
        -c 'CREATE DATABASE tallyport_test' >/dev/null"

    # MariaDB
    MY_PORT="$(free_port)"
    MY_DIR="$BASE/my"
    mkdir "$MY_DIR"
    MY_USER="$(id -un)"
    mariadb-install-db --no-defaults --datadir="$MY_DIR/data" --user="$MY_USER" \
        --auth-root-authentication-method=normal --skip-test-db >"$MY_DIR/install.log" 2>&1
    nohup mariadbd --no-defaults --datadir="$MY_DIR/data" --user="$MY_USER" --port="$MY_PORT" \
        --bind-address=127.0.0.1 --socket="$MY_DIR/mysqld.sock" --pid-file="$MY_DIR/mysqld.pid" \
        --skip-log-bin --innodb-flush-log-at-trx-commit=0 --log-error="$MY_DIR/server.log" >/dev/null 2>&1 &
    i=0
    until mariadb-admin --no-defaults --socket="$MY_DIR/mysqld.sock" -u root ping >/dev/null 2>&1; do
        i=$((i + 1))
        if [ "$i" -gt 120 ]; then
            echo "MariaDB did not start; see $MY_DIR/server.log" >&2
            exit 1
        fi
        sleep 0.5
    done
    mariadb --no-defaults --socket="$MY_DIR/mysqld.sock" -u root -e "
        CREATE DATABASE tallyport_test CHARACTER SET utf8mb4;
        CREATE USER 'tallyport'@'127.0.0.1' IDENTIFIED BY 'tallyport';
        GRANT ALL ON *.* TO 'tallyport'@'127.0.0.1';"

    cat >"$ENVFILE" <<ENV
export TALLYPORT_TEST_SERVERS_DIR='$BASE'
export TALLYPORT_TEST_PG_HOST=127.0.0.1
export TALLYPORT_TEST_PG_PORT=$PG_PORT
export TALLYPORT_TEST_PG_USER=postgres
export TALLYPORT_TEST_PG_PASSWORD=tallyport
export TALLYPORT_TEST_PG_DATABASE=tallyport_test
export TALLYPORT_TEST_MYSQL_HOST=127.0.0.1
export TALLYPORT_TEST_MYSQL_PORT=$MY_PORT
export TALLYPORT_TEST_MYSQL_USER=tallyport
export TALLYPORT_TEST_MYSQL_PASSWORD=tallyport
export TALLYPORT_TEST_MYSQL_DATABASE=tallyport_test
ENV
    trap - EXIT
    echo "test servers: PostgreSQL on port $PG_PORT, MariaDB on port $MY_PORT ($BASE)"
}

stop() {
    [ -f "$ENVFILE" ] || return 0
    BASE="$(sed -n "s/^export TALLYPORT_TEST_SERVERS_DIR='\(.*\)'$/\1/p" "$ENVFILE")"
    [ -n "$BASE" ] && [ -d "$BASE" ] || return 0
    if [ -f "$BASE/pg/data/postmaster.pid" ]; then
        as_pg "'$PGBIN/pg_ctl' -D '$BASE/pg/data' -m fast -w stop >/dev/null" || true
    fi
    if [ -f "$BASE/my/mysqld.pid" ]; then
        pid="$(cat "$BASE/my/mysqld.pid")"
        kill "$pid" 2>/dev/null || true
        i=0
        while kill -0 "$pid" 2>/dev/null && [ "$i" -lt 60 ]; do
            sleep 0.5
            i=$((i + 1))
        done
    fi
    rm -rf "$BASE"
    trap - EXIT
}

case "$CMD" in
start) start ;;
stop) stop ;;
*)
    echo "usage: $0 start|stop ENVFILE" >&2
    exit 2
    ;;
esac
