#!/usr/bin/env bash
# Builds the client and runs the whole test suite against a throwaway MariaDB
# server on a free loopback port, then the cluster suite (label "cluster")
# against a throwaway three-node Galera cluster (scripts/cluster.sh). Arguments
# are passed to ctest, for example:
#
#   scripts/test.sh -R Dataset
#
# VISITAS_SKIP_BUILD=1 skips installing packages, configuring and building
# (reuse an existing build). VISITAS_BUILD_DIR picks another build folder
# (default: build).
set -euo pipefail

root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd -P)
cd -- "$root"
db="$root/scripts/db.sh"
build_dir=${VISITAS_BUILD_DIR:-build}

die() {
    echo "test.sh: $*" >&2
    exit 1
}

if [[ ${VISITAS_SKIP_BUILD:-0} != 1 ]]; then
    "$root/scripts/install-deps.sh"
    echo "test.sh: configuring and building in $build_dir/"
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ||
        die "cmake configuration failed"
    cmake --build "$build_dir" || die "build failed"
fi
[[ -d $build_dir ]] || die "no build folder '$build_dir'"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/visitas-test.XXXXXX")
server_started=no
cluster_dir=
# shellcheck disable=SC2317 # runs from the EXIT trap
cleanup() {
    local status=$?
    trap - EXIT INT TERM
    if [[ $server_started == yes ]]; then
        "$db" stop "$tmp" || echo "test.sh: could not stop the test server in $tmp" >&2
    fi
    if [[ -n $cluster_dir ]]; then
        "$root/scripts/cluster.sh" stop "$cluster_dir" >/dev/null ||
            echo "test.sh: could not stop the test cluster in $cluster_dir" >&2
        rm -rf -- "$cluster_dir"
    fi
    rm -rf -- "$tmp"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A port nobody listens on. The server may still lose a race for it, so
# starting is retried with another port.
port_is_free() {
    ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
pick_port() {
    local port
    for _ in $(seq 1 50); do
        port=$((20000 + RANDOM % 30000))
        if port_is_free "$port"; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

random_secret() {
    od -An -tx1 -N16 /dev/urandom | tr -d ' \n'
}

# The statements that create the tests' account, which may do anything but only over TLS,
# with the password $1.
test_account_sql() {
    printf '%s\n' \
        "CREATE USER 'visitas_test'@'127.0.0.1' IDENTIFIED BY '$1' REQUIRE SSL;" \
        "GRANT ALL PRIVILEGES ON *.* TO 'visitas_test'@'127.0.0.1' WITH GRANT OPTION;"
}

port=
for attempt in 1 2 3; do
    candidate=$(pick_port) || die "found no free loopback port"
    server_started=yes
    if "$db" start "$tmp" "$candidate"; then
        port=$candidate
        break
    fi
    echo "test.sh: starting the test server on port $candidate failed (attempt $attempt)" >&2
done
[[ -n $port ]] || die "could not start the test server"

password=$(random_secret)
test_account_sql "$password" | "$db" sql "$tmp" || die "could not create the test account"

mkdir -p "$tmp/config"
export VISITAS_TEST_HOST=127.0.0.1
export VISITAS_TEST_PORT=$port
export VISITAS_TEST_USER=visitas_test
export VISITAS_TEST_PASSWORD=$password
export VISITAS_TEST_SERVER_DIR="$tmp"
export VISITAS_TEST_SERVER_CTL="$db"
# The tests connect over TLS, checking the server against the private authority
# that db.sh made; the test account is refused without TLS.
export VISITAS_TEST_TLS_CA="$tmp/tls/ca.pem"
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$tmp/config"
# The client's log (visitas.log) goes to a folder of the run, never to the user's own.
export XDG_STATE_HOME="$tmp/state"

echo "test.sh: running the tests against 127.0.0.1:$port"
status=0
ctest --test-dir "$build_dir" --output-on-failure -LE cluster "$@" || status=$?
"$db" stop "$tmp" >/dev/null || true
server_started=no

# The cluster suite (ctest label "cluster"), when the arguments select any of it: a
# three-node Galera cluster of its own on free loopback ports (a node takes BASE+N-1 for
# clients and BASE+10.., +20.., +30.. for the cluster's own traffic).
selected=$(ctest --test-dir "$build_dir" -N -L cluster "$@" | sed -n 's/^Total Tests: *//p')
if [[ ${selected:-0} -gt 0 ]]; then
    cluster_ports_free() {
        local p
        for p in $(seq "$1" $(($1 + 2))) $(seq $(($1 + 10)) $(($1 + 12))) \
            $(seq $(($1 + 20)) $(($1 + 22))) $(seq $(($1 + 30)) $(($1 + 32))); do
            port_is_free "$p" || return 1
        done
    }
    # Outside the private $tmp: the nodes' state transfer runs rsync's daemon as "nobody"
    # when run as root, and it must reach the nodes' folders.
    cluster_dir=$(mktemp -d "${TMPDIR:-/tmp}/visitas-cluster.XXXXXX")
    chmod 711 "$cluster_dir"
    base=
    for attempt in 1 2 3; do
        candidate=
        for _ in $(seq 1 50); do
            candidate=$((20000 + RANDOM % 30000))
            cluster_ports_free "$candidate" && break
            candidate=
        done
        [[ -n $candidate ]] || die "found no free loopback ports for the test cluster"
        if "$root/scripts/cluster.sh" start "$cluster_dir" "$candidate"; then
            base=$candidate
            break
        fi
        echo "test.sh: starting the test cluster on base port $candidate failed (attempt $attempt)" >&2
        "$root/scripts/cluster.sh" stop "$cluster_dir" >/dev/null || true
        rm -rf -- "${cluster_dir:?}"/*
    done
    [[ -n $base ]] || die "could not start the test cluster"

    password=$(random_secret)
    test_account_sql "$password" | "$root/scripts/cluster.sh" sql "$cluster_dir" 1 ||
        die "could not create the cluster's test account"
    nodes="127.0.0.1:$base,127.0.0.1:$((base + 1)),127.0.0.1:$((base + 2))"
    unset VISITAS_TEST_SERVER_DIR VISITAS_TEST_SERVER_CTL
    # The test account's connections go through the whole cluster, so that the tests'
    # own statements outlive a node they kill.
    export VISITAS_TEST_HOST=$nodes
    export VISITAS_TEST_PORT=$base
    export VISITAS_TEST_PASSWORD=$password
    export VISITAS_TEST_TLS_CA="$cluster_dir/tls/ca.pem"
    export VISITAS_CLUSTER_NODES=$nodes
    export VISITAS_CLUSTER_DIR=$cluster_dir
    export VISITAS_CLUSTER_CTL="$root/scripts/cluster.sh"
    export VISITAS_CLUSTER_BASEPORT=$base
    export VISITAS_CLUSTER_TLS_CA="$cluster_dir/tls/ca.pem"
    echo "test.sh: running the cluster tests against $nodes"
    ctest --test-dir "$build_dir" --output-on-failure -L cluster "$@" || status=$?
fi
exit "$status"
