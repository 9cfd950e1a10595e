#!/usr/bin/env bash
# Builds the client and runs it against a local demo database.
#
# The demo server keeps its data in .data/mariadb inside the checkout and
# listens on 127.0.0.1, port VISITAS_DEMO_PORT (default 3317). It keeps running
# after the client closes, and later runs reuse it and its data. Stop it with
#
#   scripts/db.sh stop .data/mariadb
#
# Every run gives the client's database account a fresh random password and
# writes it, sealed, into build/Conexao.ini. The client reaches the server over
# TLS only, checking it against the private authority that db.sh made
# (.data/mariadb/tls/ca.pem).
set -euo pipefail

root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd -P)
cd -- "$root"
db="$root/scripts/db.sh"
server_dir="$root/.data/mariadb"
port=${VISITAS_DEMO_PORT:-3317}
client="$root/build/visitas"

die() {
    echo "run.sh: $*" >&2
    exit 1
}

if [[ ! $port =~ ^[0-9]+$ ]] || ((port < 1 || port > 65535)); then
    die "VISITAS_DEMO_PORT must be a port number, not '$port'"
fi

"$root/scripts/install-deps.sh"

echo "run.sh: configuring and building in build/"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo || die "cmake configuration failed"
# Only the client: the tests and benchmarks are built by scripts/test.sh.
cmake --build build --target visitas || die "build failed"
[[ -x $client ]] || die "the build did not produce $client"

"$db" start "$server_dir" "$port"

exists=$(echo "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = 'visitas'" |
    "$db" sql "$server_dir" -N -B)
if [[ $exists == 0 ]]; then
    echo "run.sh: creating the database 'visitas' with the demo data"
    if ! {
        echo "CREATE DATABASE visitas CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;"
        echo "USE visitas;"
        cat db/schema.sql
        cat db/history.sql
        cat db/demo.sql
    } | "$db" sql "$server_dir"; then
        # Never leave a half-loaded database behind: the next run would take
        # it for a complete one.
        echo "DROP DATABASE IF EXISTS visitas;" | "$db" sql "$server_dir" || true
        die "loading db/schema.sql and db/demo.sql failed"
    fi
else
    echo "run.sh: reusing the existing database 'visitas'"
fi

# One database account per user (accounts mode): the roles, procedures,
# triggers and accounts come from the client's own upgrade, run as the
# server's administrator through its socket. Nothing secret is written on
# this machine.
admin_user=root
[[ $(id -u) -eq 0 ]] || admin_user=$(id -un)
upgraded=$(QT_QPA_PLATFORM=offscreen "$client" --upgrade-database \
    --socket "$server_dir/mysqld.sock" --user "$admin_user" --database visitas) ||
    die "could not set up the database accounts (visitas --upgrade-database)"
# When their accounts were just made, the two demo logins get the password
# "demo1234", not expired (an upgrade expires every initial password). The
# shared account of older demo runs goes: its password sat in an older
# settings file.
demo_logins=()
for account in visitas_11111111111 visitas_22222222222; do
    if grep -q "conta $account criada" <<<"$upgraded"; then
        demo_logins+=("ALTER USER '$account'@'%' IDENTIFIED VIA ed25519 USING PASSWORD('demo1234');")
    fi
done
printf '%s\n' "${demo_logins[@]}" "DROP USER IF EXISTS 'visitas'@'127.0.0.1';" |
    "$db" sql "$server_dir" || die "could not set up the demo logins"

# Writing the settings opens no window, so it needs no display.
QT_QPA_PLATFORM=offscreen "$client" --write-settings \
    --host 127.0.0.1 --port "$port" --database visitas \
    --tls required --tls-ca "$server_dir/tls/ca.pem" </dev/null ||
    die "could not write build/Conexao.ini"

# The firm's identity that the reports print in their headers (demo values).
QT_QPA_PLATFORM=offscreen "$client" --write-firm-settings \
    --cnpj "12.345.678/0001-90" --address "RUA DAS ACÁCIAS, 150" --district "CENTRO" \
    --city "FLORIANÓPOLIS" --state "SC" --postal-code "88010-000" \
    --email "contato@zentaro.com.br" >/dev/null ||
    die "could not write the firm's settings into build/Conexao.ini"

cat <<EOF
run.sh: the demo database is ready on 127.0.0.1:$port (settings in build/Conexao.ini)
        logins: CPF 111.111.111-11 (ADMINISTRADOR) or 222.222.222-22 (ANALISTA), password "demo1234"
        stop the server with: scripts/db.sh stop .data/mariadb
EOF

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    cat <<EOF
run.sh: no graphical display found (neither DISPLAY nor WAYLAND_DISPLAY is set).
        The client needs one: run this script from a desktop session, or under
        a virtual display, for example: xvfb-run scripts/run.sh
EOF
    exit 0
fi

exec "$client"
