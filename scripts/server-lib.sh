# shellcheck shell=bash
# Pieces shared by db.sh (one server) and cluster.sh (three nodes), sourced by
# both. Each server lives in a folder of its own with its data, unix socket,
# pid file and log; the administrator logs in through the socket (as root, or
# as the user running the scripts). The sourcing script sets `me`, its name
# for messages.
me=${me:-server-lib.sh}

die() {
    echo "$me: $*" >&2
    exit 1
}

need() {
    command -v "$1" >/dev/null 2>&1 ||
        die "'$1' not found; install the packages first (scripts/install-deps.sh)"
}

admin_user() {
    if [[ $(id -u) -eq 0 ]]; then
        echo root
    else
        id -un
    fi
}

# True while the process exists and is not a zombie waiting to be reaped (in
# a container, the process that adopts the server may never reap it).
alive() {
    local state
    state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$1/status" 2>/dev/null) || return 1
    [[ -n $state && $state != Z && $state != X ]]
}

# Pid of the running server whose pid file is $1, if any; a stale pid file
# whose number now belongs to another process names none.
pid_in_file() {
    local pid
    [[ -r $1 ]] || return 1
    pid=$(tr -cd '0-9' <"$1")
    [[ -n $pid ]] || return 1
    alive "$pid" || return 1
    case $(cat "/proc/$pid/comm" 2>/dev/null) in
    mariadbd | mysqld) echo "$pid" ;;
    *) return 1 ;;
    esac
}

# Whether the server on socket $1 answers the administrator.
socket_answers() {
    [[ -S $1 ]] &&
        mariadb-admin --no-defaults --socket="$1" --user="$(admin_user)" \
            --connect-timeout=2 ping >/dev/null 2>&1
}

# The mariadb client as the administrator on socket $1; the other arguments go
# to the client.
socket_client() {
    local socket=$1
    shift
    mariadb --no-defaults --socket="$socket" --user="$(admin_user)" \
        --default-character-set=utf8mb4 "$@"
}

# The last $2 lines of the log $1, on the error output.
show_log_tail() {
    if [[ -s $1 ]]; then
        echo "--- last lines of $1:" >&2
        tail -n "$2" "$1" >&2
    fi
}

# A new data folder $1 (its administrator logs in through the socket), the
# installer's output kept in $2.
install_data() {
    need mariadb-install-db
    echo "$me: creating a new data folder in $1"
    local args=(--no-defaults --datadir="$1" --auth-root-authentication-method=socket
        --skip-test-db)
    if [[ $(id -u) -eq 0 ]]; then
        args+=(--user=root)
    fi
    if ! mariadb-install-db "${args[@]}" >"$2" 2>&1; then
        tail -n 25 "$2" >&2
        rm -rf -- "$1"
        die "mariadb-install-db failed (full output in $2)"
    fi
}

# A private certificate authority named $2 and a certificate for 127.0.0.1 and
# localhost signed by it, for the uses $3 (serverAuth, or serverAuth,clientAuth
# when the servers also check each other), made once in folder $1: ca.pem,
# server.pem, server-key.pem.
make_authority() {
    local tls=$1
    [[ -s $tls/ca.pem && -s $tls/server.pem && -s $tls/server-key.pem ]] && return 0
    need openssl
    mkdir -p -- "$tls"
    chmod 700 "$tls"
    local log="$tls/openssl.log"
    if ! {
        openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -sha256 \
            -subj "/CN=$2" -addext "basicConstraints=critical,CA:TRUE" \
            -addext "keyUsage=critical,keyCertSign,cRLSign" \
            -keyout "$tls/ca-key.pem" -out "$tls/ca.pem" &&
            openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=localhost" \
                -keyout "$tls/server-key.pem" -out "$tls/server.csr" &&
            printf '%s\n' "subjectAltName=IP:127.0.0.1,DNS:localhost" \
                "basicConstraints=CA:FALSE" "extendedKeyUsage=$3" >"$tls/server.ext" &&
            openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca-key.pem" \
                -CAcreateserial -days 3650 -sha256 -extfile "$tls/server.ext" \
                -out "$tls/server.pem"
    } >"$log" 2>&1; then
        tail -n 25 "$log" >&2
        rm -f -- "$tls"/*.pem
        die "could not make the TLS certificates (full output in $log)"
    fi
    chmod 600 "$tls"/*-key.pem
}

# Stops the server on socket $1 whose pid is $2 (empty when unknown): asks it
# to shut down (a signal when it does not answer, or has not taken the request
# within 20 s, as a node still joining a cluster may not), waits up to $3
# seconds, then kills it. $4 names it in messages. Returns 1 when nothing was
# running.
stop_server() {
    local socket=$1 pid=$2 limit=$3 name=$4
    if socket_answers "$socket"; then
        timeout 20 mariadb-admin --no-defaults --socket="$socket" --user="$(admin_user)" \
            shutdown >/dev/null 2>&1 ||
            { [[ -n $pid ]] && kill -TERM "$pid" 2>/dev/null; } || true
    elif [[ -n $pid ]]; then
        kill -TERM "$pid" 2>/dev/null || true
    else
        return 1
    fi
    local waited=0
    while { [[ -n $pid ]] && alive "$pid"; } || socket_answers "$socket"; do
        if ((waited == limit * 5)); then
            [[ -n $pid ]] || die "$name does not stop"
            echo "$me: $name ($pid) does not stop, killing it" >&2
            kill -KILL "$pid" 2>/dev/null || true
        elif ((waited > limit * 5 + 50)); then
            die "$name does not stop"
        fi
        sleep 0.2
        waited=$((waited + 1))
    done
}

# The server's side of the users' accounts, for every server these scripts start: an account
# is blocked after this many consecutive wrong passwords until an administrator sets a new
# one (the client's password reset, or ALTER USER); a new password has at least this many
# characters (simple_password_check, with no other demand: the client folds passwords to
# capitals without accents).
MAX_PASSWORD_ERRORS=${VISITAS_MAX_PASSWORD_ERRORS:-5}
MIN_PASSWORD_LENGTH=8
account_rule_args=(--max-password-errors="$MAX_PASSWORD_ERRORS"
    --plugin-load-add=simple_password_check
    --simple-password-check-minimal-length="$MIN_PASSWORD_LENGTH"
    --simple-password-check-digits=0
    --simple-password-check-letters-same-case=0
    --simple-password-check-other-characters=0)
