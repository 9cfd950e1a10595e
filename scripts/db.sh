#!/usr/bin/env bash
# Controls a private MariaDB server kept in one folder, listening on loopback.
#
#   db.sh start   DIR PORT   create DIR/data on first use, start the server
#                            and wait until it answers
#   db.sh stop    DIR        shut the server down and wait until it is gone
#   db.sh restart DIR PORT   stop, then start
#   db.sh status  DIR        exit 0 when the server answers
#   db.sh sql     DIR [ARGS] run the mariadb client as the administrator over
#                            the folder's socket, SQL read from standard input;
#                            ARGS go to the client (for example -N -B)
#
# The folder holds data/, mysqld.sock, mysqld.pid and mysqld.err, and tls/
# with a private certificate authority (tls/ca.pem, the file clients check the
# server against) and the server's certificate for 127.0.0.1 and localhost,
# made with openssl on first start: the server always offers TLS. The server
# reads no option files, so a system MariaDB installation or a ~/.my.cnf never
# changes how it runs. The administrator logs in through the unix socket
# (unix_socket authentication): as root when run as root, otherwise as the
# operating-system user that created the folder.
set -euo pipefail

PATH="$PATH:/usr/sbin:/usr/local/sbin:/sbin"
me=db.sh
# shellcheck source=scripts/server-lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/server-lib.sh"

readonly START_TIMEOUT=30
readonly STOP_TIMEOUT=60

usage() {
    sed -n '2,11s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

# Absolute path of a folder, created when missing.
absolute_dir() {
    mkdir -p -- "$1" || die "cannot create folder '$1'"
    (cd -- "$1" && pwd -P)
}

set_paths() {
    dir=$(absolute_dir "$1")
    datadir="$dir/data"
    socket="$dir/mysqld.sock"
    pidfile="$dir/mysqld.pid"
    errlog="$dir/mysqld.err"
    # A unix socket path must fit in sockaddr_un (108 bytes with the final 0).
    if ((${#socket} > 100)); then
        die "the path '$socket' is too long for a unix socket; use a shorter folder"
    fi
}

check_port() {
    if [[ ! $1 =~ ^[0-9]+$ ]] || (($1 < 1 || $1 > 65535)); then
        die "invalid port '$1'"
    fi
}

# Pid of the running server of this folder, if any.
server_pid() { pid_in_file "$pidfile"; }
answers() { socket_answers "$socket"; }
show_log() { show_log_tail "$errlog" 25; }
client() { socket_client "$socket" "$@"; }
initialise() { install_data "$datadir" "$dir/install-db.log"; }
# A private certificate authority and a server certificate signed by it, made
# once per folder. Clients verify the server against tls/ca.pem.
make_certificates() { make_authority "$dir/tls" "visitas private CA" serverAuth; }

cmd_start() {
    (($# == 2)) || usage
    local port=$2
    check_port "$port"
    set_paths "$1"
    need mariadbd
    need mariadb-admin
    need mariadb

    if answers; then
        local running
        running=$(echo 'SELECT @@port' | client -N -B 2>/dev/null || true)
        local tls
        tls=$(echo 'SELECT @@have_ssl' | client -N -B 2>/dev/null || true)
        if [[ $running == "$port" && $tls == YES ]]; then
            echo "db.sh: server in $dir already running on port $port"
            return 0
        fi
        if [[ $running == "$port" ]]; then
            echo "db.sh: server in $dir runs without TLS, restarting it with TLS"
        else
            echo "db.sh: server in $dir runs on port ${running:-?}, restarting it on port $port"
        fi
        cmd_stop "$dir"
    fi

    [[ -d $datadir/mysql ]] || initialise
    make_certificates

    local args=(--no-defaults
        --datadir="$datadir"
        --socket="$socket"
        --pid-file="$pidfile"
        --port="$port"
        --bind-address=127.0.0.1
        --skip-name-resolve
        --log-error="$errlog"
        --character-set-server=utf8mb4
        --collation-server=utf8mb4_unicode_ci
        --ssl-ca="$dir/tls/ca.pem"
        --ssl-cert="$dir/tls/server.pem"
        --ssl-key="$dir/tls/server-key.pem"
        --plugin-load-add=auth_ed25519
        "${account_rule_args[@]}")
    if [[ $(id -u) -eq 0 ]]; then
        args+=(--user=root)
    fi

    # Own session, no terminal and no inherited output, so that the server
    # survives the calling shell and never holds a caller's pipe open.
    local launcher=()
    command -v setsid >/dev/null 2>&1 && launcher=(setsid)
    : >>"$errlog"
    local log_start
    log_start=$(wc -l <"$errlog")
    "${launcher[@]}" mariadbd "${args[@]}" </dev/null >>"$dir/mysqld.out" 2>&1 &
    local launched=$!

    local waited=0
    until answers; do
        if ! alive "$launched" && ! server_pid >/dev/null; then
            echo "--- server log:" >&2
            tail -n "+$((log_start + 1))" "$errlog" | tail -n 25 >&2
            die "the server in $dir stopped while starting (port $port in use?)"
        fi
        if ((waited >= START_TIMEOUT * 5)); then
            show_log
            kill "$launched" 2>/dev/null || true
            die "the server in $dir did not answer within ${START_TIMEOUT}s"
        fi
        sleep 0.2
        waited=$((waited + 1))
    done
    echo "db.sh: server in $dir running on 127.0.0.1:$port"
}

cmd_stop() {
    (($# == 1)) || usage
    set_paths "$1"
    local pid=
    pid=$(server_pid) || pid=

    if ! stop_server "$socket" "$pid" "$STOP_TIMEOUT" "the server in $dir"; then
        echo "db.sh: no server running in $dir"
        return 0
    fi
    echo "db.sh: server in $dir stopped"
}

cmd_status() {
    (($# == 1)) || usage
    set_paths "$1"
    if answers; then
        echo "db.sh: server in $dir is running"
    else
        echo "db.sh: server in $dir is not running"
        return 1
    fi
}

cmd_sql() {
    (($# >= 1)) || usage
    set_paths "$1"
    shift
    need mariadb
    answers || die "no server running in $dir (start it with: db.sh start DIR PORT)"
    client "$@"
}

(($# >= 1)) || usage
command=$1
shift
case $command in
start) cmd_start "$@" ;;
stop) cmd_stop "$@" ;;
restart)
    (($# == 2)) || usage
    cmd_stop "$1"
    cmd_start "$1" "$2"
    ;;
status) cmd_status "$@" ;;
sql) cmd_sql "$@" ;;
-h | --help | help) usage ;;
*) usage ;;
esac
