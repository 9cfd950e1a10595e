#!/usr/bin/env bash
# Controls a private three-node MariaDB Galera cluster kept in one folder,
# every node listening on loopback.
#
#   cluster.sh start      DIR BASEPORT  create the nodes on first use, start
#                                       the cluster and wait until every node
#                                       is synced
#   cluster.sh stop       DIR           shut every node down
#   cluster.sh start-node DIR N         start node N (1-3) again and wait until
#                                       it has caught up with the others
#   cluster.sh stop-node  DIR N         shut node N down
#   cluster.sh status     DIR           each node's state; exit 0 when all synced
#   cluster.sh sql        DIR N [ARGS]  run the mariadb client as the
#                                       administrator on node N, SQL read from
#                                       standard input
#
# Node N (1-3) serves clients on BASEPORT+N-1; its group communication,
# incremental state transfer and full state transfer (rsync) listen on
# BASEPORT+10+N-1, BASEPORT+20+N-1 and BASEPORT+30+N-1. A node that stopped
# or was killed catches up with the others by an incremental state transfer
# when it starts again. DIR holds node1/,
# node2/, node3/ (each with data/, mysqld.sock, mysqld.pid and mysqld.err),
# tls/ (a private certificate authority, tls/ca.pem, and the nodes'
# certificate for 127.0.0.1 and localhost; clients and the nodes' replication
# links check each other against it) and baseport. The nodes read no option
# files. The administrator logs in through a node's unix socket, as db.sh's.
set -euo pipefail

PATH="$PATH:/usr/sbin:/usr/local/sbin:/sbin"
me=cluster.sh
# shellcheck source=scripts/server-lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/server-lib.sh"

readonly NODES=3
readonly PROVIDER=/usr/lib/galera/libgalera_smm.so
# Every node starts from the same data (node 1's, copied before the first start), so no
# node needs a full state transfer to start: one that stopped or died catches up by an
# incremental transfer (IST) from another node's cache of recent writes (gcache), whose end
# the rsync method signals; a node too far behind gets a full copy by rsync.
readonly SST_METHOD=rsync
readonly START_TIMEOUT=120
readonly STOP_TIMEOUT=30

usage() {
    sed -n '2,16s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

check_port() {
    if [[ ! $1 =~ ^[0-9]+$ ]] || (($1 < 1 || $1 + 32 > 65535)); then
        die "invalid base port '$1' (BASEPORT to BASEPORT+32 must be ports)"
    fi
}

check_node() {
    [[ $1 =~ ^[1-3]$ ]] || die "invalid node '$1' (1, 2 or 3)"
}

set_dir() {
    mkdir -p -- "$1" || die "cannot create folder '$1'"
    dir=$(cd -- "$1" && pwd -P)
    # A unix socket path must fit in sockaddr_un (108 bytes with the final 0).
    if ((${#dir} > 80)); then
        die "the path '$dir' is too long for the nodes' unix sockets; use a shorter folder"
    fi
}

base_port() {
    [[ -s $dir/baseport ]] || die "no cluster in $dir (start it with: cluster.sh start DIR BASEPORT)"
    cat "$dir/baseport"
}

node_dir() { echo "$dir/node$1"; }
sql_port() { echo $((base + $1 - 1)); }
gcomm_port() { echo $((base + 10 + $1 - 1)); }
ist_port() { echo $((base + 20 + $1 - 1)); }
sst_port() { echo $((base + 30 + $1 - 1)); }

# Pid of node N's running server, if any.
server_pid() { pid_in_file "$(node_dir "$1")/mysqld.pid"; }
answers() { socket_answers "$(node_dir "$1")/mysqld.sock"; }
client() {
    local n=$1
    shift
    socket_client "$(node_dir "$n")/mysqld.sock" --connect-timeout=2 "$@"
}

# The node's state as Galera names it (Synced, Joining, Donor/Desynced...).
node_state() {
    echo "SHOW STATUS LIKE 'wsrep_local_state_comment'" | client "$1" -N -B 2>/dev/null |
        cut -f2
}

synced() {
    answers "$1" && [[ $(node_state "$1") == Synced ]] &&
        [[ $(echo "SHOW STATUS LIKE 'wsrep_ready'" | client "$1" -N -B 2>/dev/null | cut -f2) == ON ]]
}

show_log() { show_log_tail "$(node_dir "$1")/mysqld.err" 30; }

# The nodes also check each other's certificates on their replication links.
make_certificates() { make_authority "$dir/tls" "visitas cluster private CA" serverAuth,clientAuth; }

initialise() {
    mkdir -p -- "$(node_dir "$1")"
    install_data "$(node_dir "$1")/data" "$(node_dir "$1")/install-db.log"
}

# Every node starts from the same state: node 1's data, made and started once as a cluster
# of its own, then copied. The others then join without any state transfer.
create_nodes() {
    local n
    rm -rf -- "$(node_dir 1)/data"
    initialise 1
    launch 1 --wsrep-new-cluster
    wait_synced 1
    stop_node 1
    for n in $(seq 2 $NODES); do
        rm -rf -- "$(node_dir "$n")/data"
        mkdir -p -- "$(node_dir "$n")"
        cp -a -- "$(node_dir 1)/data" "$(node_dir "$n")/data"
        sed -i 's/^safe_to_bootstrap:.*/safe_to_bootstrap: 0/' "$(node_dir "$n")/data/grastate.dat"
    done
}

# The server's options for node N.
server_args() {
    local n=$1 nd members="" m
    nd=$(node_dir "$n")
    for m in $(seq 1 $NODES); do
        members+="${members:+,}127.0.0.1:$(gcomm_port "$m")"
    done
    local tls="$dir/tls"
    # The group's links are encrypted and checked against the cluster's authority. A
    # vanished node is declared gone after a few seconds (evs.suspect_timeout), which is
    # how long the others hold their commits after a node dies.
    local provider_options
    provider_options="gmcast.listen_addr=tcp://127.0.0.1:$(gcomm_port "$n")"
    provider_options+=";ist.recv_addr=127.0.0.1:$(ist_port "$n")"
    provider_options+=";gcache.size=64M"
    provider_options+=";socket.ssl_ca=$tls/ca.pem;socket.ssl_cert=$tls/server.pem"
    provider_options+=";socket.ssl_key=$tls/server-key.pem"
    provider_options+=";evs.keepalive_period=PT0.5S;evs.inactive_check_period=PT0.5S"
    provider_options+=";evs.suspect_timeout=PT2S;evs.inactive_timeout=PT4S"
    provider_options+=";evs.install_timeout=PT4S"
    SERVER_ARGS=(--no-defaults
        --datadir="$nd/data"
        --socket="$nd/mysqld.sock"
        --pid-file="$nd/mysqld.pid"
        --port="$(sql_port "$n")"
        --bind-address=127.0.0.1
        --skip-name-resolve
        --log-error="$nd/mysqld.err"
        --character-set-server=utf8mb4
        --collation-server=utf8mb4_unicode_ci
        --ssl-ca="$tls/ca.pem"
        --ssl-cert="$tls/server.pem"
        --ssl-key="$tls/server-key.pem"
        --plugin-load-add=auth_ed25519
        "${account_rule_args[@]}"
        --performance-schema=OFF
        --innodb-buffer-pool-size=64M
        --innodb-log-file-size=32M
        --binlog-format=ROW
        --default-storage-engine=InnoDB
        --innodb-autoinc-lock-mode=2
        --wsrep-on=ON
        --wsrep-provider="$PROVIDER"
        --wsrep-cluster-name="visitas"
        --wsrep-cluster-address="gcomm://$members"
        --wsrep-node-name="node$n"
        --wsrep-node-address="127.0.0.1:$(gcomm_port "$n")"
        --wsrep-node-incoming-address="127.0.0.1:$(sql_port "$n")"
        --wsrep-sst-method="$SST_METHOD"
        --wsrep-sst-receive-address="127.0.0.1:$(sst_port "$n")"
        --wsrep-provider-options="$provider_options")
    [[ $(id -u) -eq 0 ]] && SERVER_ARGS+=(--user=root)
    return 0
}

# The position that node N's data holds after an unclean stop, read by the server itself
# (--wsrep-recover), so that it can join by an incremental transfer.
recover_position() {
    local n=$1 nd log
    nd=$(node_dir "$n")
    server_args "$n"
    log="$nd/recover.log"
    rm -f -- "$log"
    mariadbd "${SERVER_ARGS[@]}" --wsrep-recover --log-error="$log" </dev/null >/dev/null 2>&1 || true
    sed -n 's/.*WSREP: Recovered position: *\([0-9a-f-]*:-\{0,1\}[0-9]*\).*/\1/p' "$log" 2>/dev/null |
        tail -n 1
}

grastate_value() {
    sed -n "s/^$2:[[:space:]]*//p" "$(node_dir "$1")/data/grastate.dat" 2>/dev/null
}

launch() {
    local n=$1 nd
    shift
    nd=$(node_dir "$n")
    mkdir -p -- "$nd/data"
    server_args "$n"
    local extra=("$@")
    if [[ -s $nd/data/grastate.dat && $(grastate_value "$n" seqno) == -1 ]]; then
        local position
        position=$(recover_position "$n")
        [[ -n $position ]] && extra+=(--wsrep-start-position="$position")
    fi
    # Run by root, rsync's daemon on the receiving node writes as "nobody": the data folder
    # is given to that user (the server, as root, reads and writes it all the same), and
    # the folders above it let it pass.
    if [[ $(id -u) -eq 0 ]]; then
        chown -R nobody "$nd/data"
        chmod o+x "$dir" "$nd"
    fi
    local launcher=()
    command -v setsid >/dev/null 2>&1 && launcher=(setsid)
    : >>"$nd/mysqld.err"
    "${launcher[@]}" mariadbd "${SERVER_ARGS[@]}" "${extra[@]}" </dev/null >>"$nd/mysqld.out" 2>&1 &
    LAUNCHED=$!
}

wait_synced() {
    local n=$1 waited=0
    until synced "$n"; do
        if ! alive "$LAUNCHED" && ! server_pid "$n" >/dev/null; then
            show_log "$n"
            die "node $n in $dir stopped while starting (a port in use?)"
        fi
        if ((waited >= START_TIMEOUT * 5)); then
            show_log "$n"
            die "node $n in $dir did not become synced within ${START_TIMEOUT}s"
        fi
        sleep 0.2
        waited=$((waited + 1))
    done
    echo "cluster.sh: node $n running on 127.0.0.1:$(sql_port "$n")"
}

# The node to start a new cluster from after every node stopped: the one that Galera marked
# safe to bootstrap (the last to stop cleanly), or else the one with the most history.
bootstrap_node() {
    local n best=1 best_seqno=-2 seqno
    for n in $(seq 1 $NODES); do
        if [[ $(grastate_value "$n" safe_to_bootstrap) == 1 ]]; then
            echo "$n"
            return 0
        fi
    done
    for n in $(seq 1 $NODES); do
        [[ -s $(node_dir "$n")/data/grastate.dat ]] || continue
        seqno=$(grastate_value "$n" seqno)
        if [[ $seqno == -1 ]]; then
            seqno=$(recover_position "$n")
            seqno=${seqno##*:}
        fi
        if [[ -n $seqno ]] && ((seqno > best_seqno)); then
            best=$n
            best_seqno=$seqno
        fi
    done
    echo "$best"
}

cmd_start() {
    (($# == 2)) || usage
    check_port "$2"
    set_dir "$1"
    need mariadbd
    need mariadb
    need mariadb-admin
    need rsync
    [[ -r $PROVIDER ]] || die "the Galera provider $PROVIDER is missing (package galera-4)"
    if [[ -s $dir/baseport && $(cat "$dir/baseport") != "$2" ]]; then
        local running=no n
        base=$(cat "$dir/baseport")
        for n in $(seq 1 $NODES); do server_pid "$n" >/dev/null && running=yes; done
        [[ $running == no ]] || die "the cluster in $dir runs on base port $base; stop it first"
    fi
    echo "$2" >"$dir/baseport"
    base=$2
    make_certificates

    local n first running=()
    for n in $(seq 1 $NODES); do
        server_pid "$n" >/dev/null && running+=("$n")
    done
    if ((${#running[@]} == 0)); then
        if [[ ! -d $(node_dir 1)/data/mysql ]]; then
            create_nodes
            first=1
        else
            first=$(bootstrap_node)
            sed -i 's/^safe_to_bootstrap:.*/safe_to_bootstrap: 1/' \
                "$(node_dir "$first")/data/grastate.dat" 2>/dev/null || true
        fi
        echo "cluster.sh: starting a new cluster from node $first"
        launch "$first" --wsrep-new-cluster
        wait_synced "$first"
    fi
    for n in $(seq 1 $NODES); do
        if server_pid "$n" >/dev/null; then
            [[ -n ${first:-} && $n == "$first" ]] ||
                echo "cluster.sh: node $n already running on 127.0.0.1:$(sql_port "$n")"
            continue
        fi
        launch "$n"
        wait_synced "$n"
    done
    echo "cluster.sh: cluster in $dir running on 127.0.0.1 ports $(sql_port 1), $(sql_port 2), $(sql_port 3)"
}

stop_node() {
    local n=$1 pid=
    pid=$(server_pid "$n") || pid=
    stop_server "$(node_dir "$n")/mysqld.sock" "$pid" "$STOP_TIMEOUT" "node $n in $dir" ||
        return 0
    echo "cluster.sh: node $n stopped"
}

cmd_stop() {
    (($# == 1)) || usage
    set_dir "$1"
    [[ -s $dir/baseport ]] || {
        echo "cluster.sh: no cluster in $dir"
        return 0
    }
    base=$(base_port)
    # The last node to stop holds the whole history: it starts the next cluster.
    local n
    for n in $(seq $NODES -1 1); do
        stop_node "$n"
    done
}

cmd_start_node() {
    (($# == 2)) || usage
    set_dir "$1"
    check_node "$2"
    base=$(base_port)
    if server_pid "$2" >/dev/null; then
        echo "cluster.sh: node $2 already running"
        return 0
    fi
    launch "$2"
    wait_synced "$2"
}

cmd_stop_node() {
    (($# == 2)) || usage
    set_dir "$1"
    check_node "$2"
    base=$(base_port)
    stop_node "$2"
}

cmd_status() {
    (($# == 1)) || usage
    set_dir "$1"
    base=$(base_port)
    local n status=0 state
    for n in $(seq 1 $NODES); do
        if answers "$n"; then
            state=$(node_state "$n")
        else
            state="not running"
        fi
        echo "node $n 127.0.0.1:$(sql_port "$n"): ${state:-unknown}"
        [[ $state == Synced ]] || status=1
    done
    return "$status"
}

cmd_sql() {
    (($# >= 2)) || usage
    set_dir "$1"
    check_node "$2"
    local n=$2
    shift 2
    answers "$n" || die "node $n in $dir is not running"
    client "$n" "$@"
}

(($# >= 1)) || usage
command=$1
shift
case $command in
start) cmd_start "$@" ;;
stop) cmd_stop "$@" ;;
start-node) cmd_start_node "$@" ;;
stop-node) cmd_stop_node "$@" ;;
status) cmd_status "$@" ;;
sql) cmd_sql "$@" ;;
-h | --help | help) usage ;;
*) usage ;;
esac
