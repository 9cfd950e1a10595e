#!/usr/bin/env bash
# Runs the commands that README.md, the manual page and README.Debian give an administrator,
# as they are written there, against the client unpacked from its package, and checks what
# each one did. Every command of those texts that calls the program, or that is a step of a
# recipe run with sudo, must be run here: one that is not fails the check, so that the texts
# and the program cannot part.
#
#   scripts/test-instructions.sh ROOT
#
# ROOT is the package unpacked with dpkg-deb -x (test-package.sh calls this script). It needs
# root and runs in a scratch machine of its own (private mount and network namespaces), which
# vanishes with it: /etc and /run are overlays, db.example.com is this machine, and a private
# MariaDB server (scripts/db.sh) listens on 127.0.0.1:3306, the default port, with its socket
# at /run/mysqld/mysqld.sock, a certificate for db.example.com and the demo database
# "visitas". A command written with sudo runs as root; any other as the ordinary user
# "nobody". Placeholders (H, P, D, U, CA.pem, HOST, USER, [optional parts]) are filled in.
# Prints one "ok" or "FAIL" line per check; exits 1 when one failed, 77 when it cannot run
# (not root).
set -euo pipefail

root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd -P)

die() {
    echo "test-instructions.sh: $*" >&2
    exit 1
}

if [[ ${VISITAS_SCRATCH_MACHINE:-} != inside ]]; then
    if (($# != 1)) || [[ ! -x $1/usr/bin/visitas ]]; then
        die "usage: test-instructions.sh UNPACKED_ROOT"
    fi
    if [[ $(id -u) != 0 ]]; then
        echo "test-instructions.sh: needs root (a scratch machine of private namespaces)"
        exit 77
    fi
    command -v unshare >/dev/null 2>&1 || die "'unshare' (util-linux) not found"
    exec unshare --mount --net --fork env VISITAS_SCRATCH_MACHINE=inside "$0" "$(cd -- "$1" && pwd -P)"
fi

unpacked=$1
bin="$unpacked/usr/bin"
# shellcheck source=scripts/check-lib.sh
source "$root/scripts/check-lib.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/visitas-instructions.XXXXXX")
chmod 755 "$tmp"
server="$tmp/server"
work="$tmp/work"          # where the commands run: ca.pem lies here
home="$tmp/home"          # the ordinary user's
root_home="$tmp/root-home" # root's, so that nothing is written into the real one
out="$tmp/out"
mkdir -p "$work" "$home" "$root_home" "$tmp/upper/etc" "$tmp/upper/run" "$tmp/work-etc" \
    "$tmp/work-run"
chown 65534:65534 "$home"

# shellcheck disable=SC2317 # runs from the EXIT trap
cleanup() {
    local status=$?
    trap - EXIT
    "$root/scripts/db.sh" stop "$server" >/dev/null 2>&1 || true
    umount /run /etc 2>/dev/null || true
    rm -rf -- "$tmp"
    exit "$status"
}
trap cleanup EXIT

# The scratch machine: its own loopback, /etc and /run over the real ones.
ip link set lo up
mount -t overlay overlay -o "lowerdir=/etc,upperdir=$tmp/upper/etc,workdir=$tmp/work-etc" /etc
mount -t overlay overlay -o "lowerdir=/run,upperdir=$tmp/upper/run,workdir=$tmp/work-run" /run
printf '%s\n' "127.0.0.1 localhost db.example.com" "::1 localhost" >/etc/hosts
rm -rf /etc/visitas /run/mysqld
getent group visitas >/dev/null && groupdel visitas

# The database server of the texts: the private authority of db.sh, a certificate for
# db.example.com signed by it, the default port, the socket where Debian's server has it.
# shellcheck disable=SC2034 # the name server-lib.sh gives its messages
me=test-instructions.sh
# shellcheck source=scripts/server-lib.sh
. "$root/scripts/server-lib.sh"
make_authority "$server/tls" "visitas private CA" serverAuth
{
    openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=db.example.com" \
        -keyout "$server/tls/server-key.pem" -out "$server/tls/server.csr" &&
        printf '%s\n' "subjectAltName=DNS:db.example.com,IP:127.0.0.1,DNS:localhost" \
            "basicConstraints=CA:FALSE" "extendedKeyUsage=serverAuth" >"$server/tls/server.ext" &&
        openssl x509 -req -in "$server/tls/server.csr" -CA "$server/tls/ca.pem" \
            -CAkey "$server/tls/ca-key.pem" -CAcreateserial -days 30 -sha256 \
            -extfile "$server/tls/server.ext" -out "$server/tls/server.pem"
} >"$tmp/openssl.log" 2>&1 || {
    cat "$tmp/openssl.log" >&2
    die "could not make the certificate for db.example.com"
}
"$root/scripts/db.sh" start "$server" 3306 >"$tmp/db.log" 2>&1 || {
    cat "$tmp/db.log" >&2
    die "could not start the private server"
}
mkdir -p /run/mysqld
ln -s "$server/mysqld.sock" /run/mysqld/mysqld.sock
cp "$server/tls/ca.pem" "$work/ca.pem"
chmod 644 "$work/ca.pem"

secret() { od -An -tx1 -N16 /dev/urandom | tr -d ' \n'; }
dba_password=$(secret)
shared_password=$(secret)
sql() { "$root/scripts/db.sh" sql "$server" -N -B; }
# The demo database before its upgrade (no roles, no accounts of its users), the shared
# account of the older clients, and a database administrator who logs in with a password over
# TLS.
{
    echo "CREATE DATABASE visitas CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;"
    echo "USE visitas;"
    cat "$root/db/schema.sql" "$root/db/history.sql" "$root/db/demo.sql"
    echo "CREATE USER 'dba'@'127.0.0.1' IDENTIFIED BY '$dba_password' REQUIRE SSL;"
    echo "GRANT ALL PRIVILEGES ON *.* TO 'dba'@'127.0.0.1' WITH GRANT OPTION;"
    echo "CREATE USER 'visitas'@'%' IDENTIFIED BY '$shared_password';"
    echo "GRANT SELECT, INSERT, UPDATE ON visitas.* TO 'visitas'@'%';"
} | "$root/scripts/db.sh" sql "$server" || die "could not load the demo database"

# --- The commands of the texts -------------------------------------------------------------

# One command a line: continuation lines joined, blank and comment lines dropped, a comment
# after a command cut off.
join_lines() {
    awk '
    function uncomment(line,    i, c, quote, kept) {
        for (i = 1; i <= length(line); i++) {
            c = substr(line, i, 1)
            if (quote == "" && c == "#" && (i == 1 || substr(line, i - 1, 1) ~ /[ \t]/)) break
            if (quote == "" && (c == "\"" || c == "\047")) quote = c
            else if (c == quote) quote = ""
            kept = kept c
        }
        return kept
    }
    {
        line = uncomment($0)
        sub(/[ \t]+$/, "", line)
        if (pending != "") { sub(/^[ \t]+/, "", line); line = pending " " line; pending = "" }
        if (line ~ /\\$/) { sub(/[ \t]*\\$/, "", line); pending = line; next }
        sub(/^[ \t]+/, "", line)
        if (line != "") print line
    }' | sed -E 's/[[:space:]]+/ /g'
}
# The commands for the installed program, the steps run with sudo, a mode given to a file.
for_the_program() { grep -E '^(sudo|visitas) |\| visitas |^chmod [0-7]+ [^ ]' || true; }
# README.md: its shell blocks, and the commands written inline.
readme_commands() {
    {
        awk '/^```sh$/ { inside = 1; next } /^```$/ { inside = 0; next } inside' "$root/README.md"
        # shellcheck disable=SC2016 # the backquotes of Markdown's inline code
        grep -o '`\(sudo\|visitas\|chmod\) [^`]*`' "$root/README.md" | tr -d '`'
    } | join_lines | for_the_program
}
# The manual page's examples.
manual_commands() {
    sed -n '/^\.SH EXEMPLO/,/^\.SH [^E]/p' "$root/packaging/visitas.1" |
        sed -n '/^\.nf/,/^\.fi/p' | grep -v '^\.' | sed 's/\\-/-/g; s/\\e/\\/g' |
        join_lines | for_the_program
}
# README.Debian: its indented command lines.
debian_commands() {
    grep -E '^ {2,}' "$root/packaging/README.Debian" | join_lines | for_the_program
}

# A command written for any server, filled in for this one; an optional part is taken.
fill_in() {
    sed -E -e 's/\[([^]]*)\]/\1/g' \
        -e 's/(--host) H( |$)/\1 db.example.com\2/' -e 's/(--port) P( |$)/\1 3306\2/' \
        -e 's/(--database) D( |$)/\1 visitas\2/' -e 's/(--user) U( |$)/\1 visitas\2/' \
        -e 's/(--tls-ca) CA\.pem( |$)/\1 ca.pem\2/' \
        -e 's/(--write-download-host) HOST( |$)/\1 downloads.example.com\2/' \
        -e 's/ (USER|USUARIO)( |$)/ nobody\2/'
}

mapfile -t readme < <(readme_commands | fill_in)
ran=()

# The first command of the README that holds TEXT, filled in; fails when none does.
readme_command() {
    local command
    for command in "${readme[@]}"; do
        if [[ $command == *"$1"* ]]; then
            printf '%s\n' "$command"
            return 0
        fi
    done
    return 1
}

# Runs a command of the texts as written: with sudo as root, otherwise as the ordinary user,
# in the working folder, INPUT on its standard input. Its output goes to $out.
run_as_written() { # run_as_written COMMAND [INPUT]
    local command=$1 input=${2:-}
    ran+=("$command")
    local environment=(env -i "PATH=$bin:/usr/sbin:/usr/bin:/sbin:/bin" LANG=C.UTF-8)
    if [[ $command == sudo\ * || $command == *"| sudo "* ]]; then
        # Root needs no sudo to be root (and a sudo would reset PATH to the system's).
        (cd "$work" && printf '%s' "$input" |
            "${environment[@]}" HOME="$root_home" USER=root \
                bash -c "sudo() { \"\$@\"; }; $command") >"$out" 2>&1
    else
        (cd "$work" && printf '%s' "$input" |
            setpriv --reuid=65534 --regid=65534 --init-groups \
                "${environment[@]}" HOME="$home" USER=nobody bash -c "$command") >"$out" 2>&1
    fi
}
# run_as_written, then a check that it ended well and said SAID (when given).
run_and_check() { # run_and_check COMMAND INPUT [SAID]
    if run_as_written "$1" "$2" && { [[ -z ${3:-} ]] || grep -qF -- "$3" "$out"; }; then
        pass "runs as written: $1"
    else
        fail "runs as written: $1"$'\n'"$(cat "$out")"
    fi
}

# run_and_check for the first command of the README that holds TEXT.
run_readme() { # run_readme TEXT INPUT [SAID]
    local command
    if ! command=$(readme_command "$1"); then
        fail "README.md has a command with '$1'"
        return 0
    fi
    run_and_check "$command" "$2" "${3:-}"
}

# The initial passwords an upgrade printed, kept to look for them in the logs.
initial_passwords=()
keep_initial_passwords() {
    local password
    while read -r password; do
        initial_passwords+=("$password")
    done < <(sed -n 's/^  [0-9.-]\{14\} .*: \([^ ]*\)$/\1/p' "$out")
}

# The "key=value" lines of a section of an INI file, sorted.
section() { # section FILE NAME
    awk -v name="[$2]" '/^\[/ { inside = ($0 == name); next } inside && /=/ && !/^;/' "$1" | sort
}
value() { section "$1" "$2" | sed -n "s/^$3=//p"; }
# A value the client sealed, as it writes it (between quotes when it holds a "=").
sealed() { [[ $1 == sealed:v1:* || $1 == '"sealed:v1:'* ]]; }
not_in() { ! grep -qF -- "$1" "$2"; }

# Reads a settings file as the client does, as the ordinary user (GROUPS: init, his groups;
# clear, none), and upgrades the database it names as its administrator: the file and its
# key can be read, and lead to the server over a checked TLS connection.
reads_settings() { # reads_settings FILE GROUPS
    local groups=(--init-groups)
    [[ $2 == clear ]] && groups=(--clear-groups)
    (cd "$work" && printf 'dba\n%s\n' "$dba_password" |
        setpriv --reuid=65534 --regid=65534 "${groups[@]}" \
            env -i "PATH=$bin:/usr/bin:/bin" LANG=C.UTF-8 HOME="$home" USER=nobody \
            visitas --upgrade-database --settings "$1") >"$out" 2>&1 &&
        grep -qF "Servidor e banco lidos de $1: db.example.com:3306, banco visitas" "$out" &&
        grep -qF "Banco visitas atualizado." "$out"
}

user_settings="$home/.config/visitas/Conexao.ini"
machine_settings=/etc/visitas/Conexao.ini
example="$unpacked/usr/share/doc/visitas/examples/Conexao.ini.example"

# --- The program's own questions -----------------------------------------------------------

version=$(sed -n 's/^project(visitas VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
run_readme 'visitas --version' "" "visitas $version"
run_readme 'visitas --help' "" "--log-path"

# --- Database accounts: the upgrade, the switch of the clients, the shared account retired ---

run_readme '--upgrade-database --database visitas --host db.example.com' \
    "dba"$'\n'"$dba_password"$'\n' "Banco visitas atualizado."
keep_initial_passwords
check "the upgrade gave each user an account of the database" \
    test "$(echo "SELECT COUNT(*) FROM mysql.user WHERE User IN ('visitas_11111111111', 'visitas_22222222222')" | sql)" = 2
# The README gives the upgrade through the socket as root as the other way; on a server where
# another administrator made the roles, root may give them only once that one lets him, as the
# upgrade tells (root's socket upgrade and the retirement below run on this same server).
printf '%s\n' "GRANT visitas_analista TO 'root'@'localhost' WITH ADMIN OPTION;" \
    "GRANT visitas_administrador TO 'root'@'localhost' WITH ADMIN OPTION;" |
    MYSQL_PWD=$dba_password mariadb --no-defaults --host=127.0.0.1 --port=3306 --user=dba \
        --ssl-ca="$work/ca.pem" --ssl-verify-server-cert >"$out" 2>&1 ||
    fail "the administrator who made the roles lets root give them: $(cat "$out")"
run_readme '--upgrade-database --database visitas --socket /run/mysqld/mysqld.sock' \
    "" "Banco visitas atualizado."

run_readme '--write-settings --host db.example.com --port 3306 --database visitas --tls-ca' \
    "" "Configurações gravadas em $user_settings"
check "the user's settings are in the accounts mode" \
    test "$(value "$user_settings" Conexao Auth)" = accounts
check "the user's settings name the server" \
    test "$(value "$user_settings" Conexao Hostname)" = db.example.com
check "the user's settings name the CA by its full path" \
    test "$(value "$user_settings" Conexao TlsCa)" = "$work/ca.pem"
check "the user's settings in the accounts mode hold no password" \
    test -z "$(value "$user_settings" Conexao Password)"
check "the client reads the user's settings and reaches the server with them" \
    reads_settings "$user_settings" init

run_readme '--retire-shared-account' "" "aposentada"
check "the shared account keeps no privilege on the database" \
    test "$(echo "SELECT COUNT(*) FROM mysql.db WHERE User = 'visitas'" | sql)" = 0
check "the shared account is locked" \
    grep -q 'ACCOUNT LOCK' <<<"$(echo "SHOW CREATE USER 'visitas'@'%'" | sql)"

# --- The user's own settings in the legacy mode, and his key ----------------------------------

run_readme '--write-settings --auth shared --host db.example.com' \
    "$shared_password"$'\n' "Configurações gravadas em $user_settings"
check "the legacy settings name the shared account" \
    test "$(value "$user_settings" Conexao Auth) $(value "$user_settings" Conexao User)" = \
    "shared visitas"
check "the legacy settings hold the shared password sealed" \
    sealed "$(value "$user_settings" Conexao Password)"
check "the shared password is nowhere in clear" not_in "$shared_password" "$user_settings"
check "the user's key is his alone (600)" \
    test "$(stat -c %a "$home/.config/visitas/settings.key")" = 600
chmod 644 "$home/.config/visitas/settings.key"
reads_settings "$user_settings" init || true
check "a key open to others is refused, with the README's mend" \
    grep -qF "chmod 600 $home/.config/visitas/settings.key" "$out"
run_readme 'chmod 600 ~/.config/visitas/settings.key' "" ""
check "mended, the key opens the user's settings again" reads_settings "$user_settings" init

# --- Shared settings for every user of a machine ----------------------------------------------

for pattern in 'mkdir -p /etc/visitas' 'cp ca.pem /etc/visitas/ca.pem' \
    '--write-settings --settings /etc/visitas/Conexao.ini' 'chmod 644 /etc/visitas/Conexao.ini'; do
    run_readme "$pattern" ""
done
check "the machine-wide file is every user's to read (644)" \
    test "$(stat -c %a "$machine_settings")" = 644
check "the example's [Conexao] is what the program wrote for it" \
    test "$(section "$example" Conexao)" = "$(section "$machine_settings" Conexao)"
check "a user outside any group reads the machine-wide settings and reaches the server" \
    reads_settings "$machine_settings" clear

run_readme '--write-settings --auth shared --settings /etc/visitas/Conexao.ini' \
    "$shared_password"$'\n' "Configurações gravadas em $machine_settings"
for pattern in 'groupadd -f visitas' 'chgrp visitas /etc/visitas/Conexao.ini' \
    'chmod 640 /etc/visitas/Conexao.ini' 'usermod -aG visitas'; do
    run_readme "$pattern" ""
done
for file in "$machine_settings" /etc/visitas/settings.key; do
    check "$file belongs to group visitas, which alone may read it (640)" \
        test "$(stat -c '%G %a' "$file")" = "visitas 640"
done
check "the machine-wide file holds the shared password sealed" \
    sealed "$(value "$machine_settings" Conexao Password)"
check "the machine-wide file has the shared password nowhere in clear" \
    not_in "$shared_password" "$machine_settings"
check "a user of group visitas opens the machine-wide settings and reaches the server" \
    reads_settings "$machine_settings" init
reads_settings "$machine_settings" clear || true
check "a user outside group visitas is refused and told to ask for the group" \
    grep -qF 'incluir o seu usuário no grupo "visitas"' "$out"

# --- Password reset, installer download, the firm ----------------------------------------------

before=$(section "$user_settings" Conexao)
run_readme '--write-reset-settings' "" "Configurações gravadas em $user_settings"
run_readme '--write-download-host downloads.example.com' "" \
    "Configurações gravadas em $user_settings"
check "the reset marker is sealed" sealed "$(value "$user_settings" Reset Marker)"
check "the initial password is sealed" sealed "$(value "$user_settings" ResetTable Password1)"
check "the CPF is written as it is" test "$(value "$user_settings" ResetTable Cpf1)" = 111.111.111-11
check "the reset marker is nowhere in clear" not_in "MARCA" "$user_settings"
check "the initial password is nowhere in clear" not_in "inicial" "$user_settings"
check "the example's [Download] is what the program wrote" \
    test "$(section "$example" Download)" = "$(section "$user_settings" Download)"
check "the other sections stay as they were" test "$(section "$user_settings" Conexao)" = "$before"
run_readme '--write-firm-settings' "" "Configurações gravadas em $user_settings"
check "the example's [Empresa] is what the program wrote" \
    test "$(section "$example" Empresa)" = "$(section "$user_settings" Empresa)"

# "The other settings commands below take the same --settings /etc/visitas/Conexao.ini": they
# leave its group and permissions as the administrator set them.
for pattern in '--write-reset-settings' '--write-download-host downloads.example.com'; do
    if ! command=$(readme_command "$pattern"); then
        fail "README.md has a command with '$pattern'"
        continue
    fi
    command="${command/visitas --/sudo visitas --settings $machine_settings --}"
    run_and_check "$command" "" "Configurações gravadas em $machine_settings"
done
check "rewritten, the machine-wide file still belongs to group visitas (640)" \
    test "$(stat -c '%G %a' "$machine_settings")" = "visitas 640"
check "rewritten, the machine-wide file still opens for a user of group visitas" \
    reads_settings "$machine_settings" init

# --- The example of the package, as the client reads it -----------------------------------

cp "$example" "$work/Conexao.ini"
chmod 644 "$work/Conexao.ini"
check "the client reads the example and reaches the server it names" \
    reads_settings "$work/Conexao.ini" clear

# --- The log ------------------------------------------------------------------------------

user_log="$home/.local/state/visitas/visitas.log"
run_readme '--log-path' "" "$user_log"
check "the user's log records the connections his commands tried" \
    grep -qF 'Conectando a db.example.com:3306 como dba' "$user_log"
check "the user's log records the connections made" \
    grep -qF 'Conectado a db.example.com:3306 (sessão' "$user_log"
check "root's log records the connections through the server's socket" \
    grep -qF "Conectando a socket /run/mysqld/mysqld.sock como root" \
    "$root_home/.local/state/visitas/visitas.log"
secrets=("$dba_password" "$shared_password" "${initial_passwords[@]}")
check "the upgrade printed initial passwords to look for" test "${#initial_passwords[@]}" -gt 0
leaked=
for log in "$home"/.local/state/visitas/visitas.log* "$root_home"/.local/state/visitas/visitas.log*; do
    for secret_text in "${secrets[@]}"; do
        grep -qF -- "$secret_text" "$log" && leaked+=" $log"
    done
done
check "no password reached a log" test -z "$leaked"

# --- Every command of the texts was run ---------------------------------------------------

# The commands left out, and why.
declare -A left_out=(
    ["sudo apt install ./dist/visitas_*.deb"]="installing is what the unpacked package stands for"
    ["visitas --settings PATH"]="it opens the windows, which the screens' tests drive"
)
was_run() {
    local command
    for command in "${ran[@]}"; do
        [[ $command == "$1" ]] && return 0
    done
    return 1
}
for source in readme manual debian; do
    while read -r command; do
        if [[ -n ${left_out[$command]:-} ]]; then
            echo "skip $source: $command (${left_out[$command]})"
        else
            check "$source: run by this check: $command" was_run "$command"
        fi
    done < <("${source}_commands" | fill_in)
done

if ((failures > 0)); then
    echo "test-instructions.sh: $failures check(s) failed"
    exit 1
fi
echo "test-instructions.sh: every instruction runs as written"
