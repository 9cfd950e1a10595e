#!/usr/bin/env bash
# Checks the client's Debian package as a user gets it: unpacked into a scratch root
# (dpkg-deb -x), lintian's verdict, its fields, its files, its menu entry, AppStream metadata
# and icons, its README.Debian and example settings, and the installed program, which must
# start, answer --version, --help (the manual page's options, no more, no fewer) and
# --log-path, and write its settings into the user's folder when it may not write beside
# itself. As root it then runs, as written, every command that the README, the manual page
# and README.Debian give for the installed program (scripts/test-instructions.sh).
#
#   scripts/test-package.sh                  make the package with scripts/package.sh, check it
#   scripts/test-package.sh --build-dir DIR  pack an existing build in DIR, check that package
#                                            (what the test command does, in seconds)
set -euo pipefail

root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd -P)
# shellcheck source=scripts/check-lib.sh
source "$root/scripts/check-lib.sh"

die() {
    echo "test-package.sh: $*" >&2
    exit 1
}

for tool in dpkg-deb desktop-file-validate file ldd lintian appstreamcli; do
    command -v "$tool" >/dev/null 2>&1 || die "'$tool' not found: run scripts/install-deps.sh"
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/visitas-package.XXXXXX")
trap 'rm -rf -- "$tmp"' EXIT
chmod 755 "$tmp" # the unprivileged user below must reach the unpacked program

case ${1:-} in
--build-dir)
    [[ $# == 2 ]] || die "usage: test-package.sh [--build-dir DIR]"
    build=$(cd -- "$2" && pwd -P)
    [[ -f $build/CPackConfig.cmake ]] || die "no CPackConfig.cmake in $build"
    (cd -- "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/cpack") \
        >"$tmp/cpack.log" 2>&1 || {
        cat "$tmp/cpack.log" >&2
        die "cpack failed"
    }
    debs=("$tmp"/cpack/*.deb)
    ;;
"")
    "$root/scripts/package.sh"
    shopt -s nullglob
    debs=("$root"/dist/visitas_*.deb)
    ;;
*) die "usage: test-package.sh [--build-dir DIR]" ;;
esac
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || die "expected one package, found: ${debs[*]:-none}"
deb=${debs[0]}
echo "test-package.sh: checking $deb"

# The version is set in one place, the project's CMakeLists.txt.
version=$(sed -n 's/^project(visitas VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[[ -n $version ]] || die "no version in CMakeLists.txt"

# Debian's own checks of a package: not one error or warning. Run as an ordinary user when
# this runs as root, as lintian asks.
lintian_as=()
if [[ $(id -u) == 0 ]]; then
    cp -- "$deb" "$tmp/lintian.deb"
    chmod 644 "$tmp/lintian.deb"
    lintian_as=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$tmp")
    deb_for_lintian="$tmp/lintian.deb"
else
    deb_for_lintian=$deb
fi
"${lintian_as[@]}" lintian --fail-on error,warning --tag-display-limit 0 "$deb_for_lintian" \
    >"$tmp/lintian.log" 2>&1 && lintian_status=0 || lintian_status=$?
if ((lintian_status == 0)) && ! grep -Eq '^[EW]: ' "$tmp/lintian.log"; then
    pass "lintian finds no error and no warning"
else
    fail "lintian:"$'\n'"$(cat "$tmp/lintian.log")"
fi

field() { dpkg-deb -f "$deb" "$1"; }
check "package name is visitas" test "$(field Package)" = visitas
check "package version is $version" test "$(field Version)" = "$version"

# Every dependency named, and each one a real package (installed here by install-deps.sh).
depends=$(field Depends)
echo "     Depends: $depends"
for needed in libqt6widgets6 libqt6printsupport6 libqt6gui6 libqt6core6 libmariadb3 libsodium23 \
    libqt6charts6 libxlsxwriter4 qt6-translations-l10n fonts-liberation fonts-crosextra-carlito; do
    check "depends on $needed" grep -Eq "(^|, )$needed( |,|$)" <<<"$depends"
done
# The C libraries, with the versions their symbols files give for the functions the client
# uses (read by dpkg-shlibdeps from the program, never typed by hand), each satisfied by the
# installed one.
for linked in libmariadb3 libsodium23 libxlsxwriter4; do
    relation=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//' | grep -E "^$linked \(>= " || true)
    check "depends on $linked with a version ($relation)" test -n "$relation"
    if [[ -n $relation ]]; then
        minimum=$(sed 's/.*(>= \(.*\))/\1/' <<<"$relation")
        installed=$(dpkg-query -W -f '${Version}' "$linked" 2>/dev/null || true)
        check "the installed $linked $installed satisfies >= $minimum" \
            dpkg --compare-versions "$installed" ge "$minimum"
    fi
done
while read -r name; do
    check "dependency $name is a known package" dpkg-query -W "$name"
done < <(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | grep -v '^$')

# Only files under /usr: no settings shipped, no test programs.
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -v '^\./$' || true)
check "every file lies under /usr" test -z "$outside"

scratch="$tmp/root"
dpkg-deb -x "$deb" "$scratch"
exe="$scratch/usr/bin/visitas"
check "usr/bin/visitas is an executable" test -x "$exe"
check "usr/bin/visitas is a stripped ELF program" \
    bash -c "file -b '$exe' | grep -q 'ELF.*executable' && file -b '$exe' | grep -q ', stripped'"
check "the program finds every library it links to" \
    bash -c "ldd '$exe' >/dev/null && ! ldd '$exe' | grep -q 'not found'"
for soname in libmariadb.so.3 libsodium.so.23 libxlsxwriter.so.4; do
    check "the program links to $soname" bash -c "ldd '$exe' | grep -q '^[[:space:]]*$soname '"
done

desktop="$scratch/usr/share/applications/visitas.desktop"
check "menu entry usr/share/applications/visitas.desktop" test -f "$desktop"
if desktop-file-validate "$desktop" >"$tmp/validate.log" 2>&1 && [[ ! -s $tmp/validate.log ]]; then
    pass "desktop-file-validate finds nothing to say"
else
    fail "desktop-file-validate: $(cat "$tmp/validate.log")"
fi
entry() { sed -n "s/^$1=//p" "$desktop" | head -n 1; }
check "the entry starts the installed program" test -x "$scratch/usr/bin/$(entry Exec | cut -d' ' -f1)"
check "the entry is for the desktop's menu (Type, Name, Categories)" \
    bash -c "[[ '$(entry Type)' == Application && -n '$(entry Name)' && -n '$(entry Categories)' ]]"
icon=$(entry Icon)
icons="$scratch/usr/share/icons/hicolor"
check "scalable icon $icon.svg" grep -q '<svg' "$icons/scalable/apps/$icon.svg"
for size in 16 24 32 48 64 128 256; do
    check "${size}x$size icon $icon.png" \
        bash -c "file -b '$icons/${size}x$size/apps/$icon.png' | grep -q 'PNG image data, $size x $size'"
done

# The AppStream metadata of software centres: valid, for the menu entry above, of this version.
metainfo=("$scratch"/usr/share/metainfo/*.metainfo.xml)
check "one AppStream metadata file in usr/share/metainfo" test -f "${metainfo[0]}" -a ${#metainfo[@]} = 1
if appstreamcli validate --no-net --pedantic "${metainfo[0]}" >"$tmp/appstream.log" 2>&1; then
    pass "appstreamcli validate finds nothing to say"
else
    fail "appstreamcli validate: $(cat "$tmp/appstream.log")"
fi
if appstreamcli validate-tree --no-net --pedantic "$scratch" >"$tmp/appstream-tree.log" 2>&1; then
    pass "appstreamcli validate-tree finds the metadata's menu entry and nothing to say"
else
    fail "appstreamcli validate-tree: $(cat "$tmp/appstream-tree.log")"
fi
component=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "${metainfo[0]}")
check "the metadata file is named after its id ($component)" \
    test "$(basename "${metainfo[0]}")" = "$component.metainfo.xml"
check "the metadata launches the menu entry" \
    grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "${metainfo[0]}"
check "the metadata's release is $version" grep -q "<release version=\"$version\"" "${metainfo[0]}"

# What the administrator reads on Debian, and the example of the machine-wide settings.
docs="$scratch/usr/share/doc/visitas"
check "usr/share/doc/visitas/README.Debian" grep -q 'Conexao.ini' "$docs/README.Debian"
example="$docs/examples/Conexao.ini.example"
check "usr/share/doc/visitas/examples/Conexao.ini.example" grep -q '^\[Conexao\]' "$example"
check "the example keeps no password" bash -c "! grep -Eq '^(Password|Marker|Password[0-9]+)=' '$example'"

# The installed program starts (system libraries only) and answers, without a display.
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --version 2>&1) || true
check "visitas --version answers 'visitas $version' (got '$answer')" test "$answer" = "visitas $version"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --help 2>&1) || true
for option in --help --version --log-path --write-settings --write-reset-settings \
    --write-download-host --settings --host --port --user --database; do
    check "visitas --help lists $option" grep -q -- "$option" <<<"$help"
done
# The manual page and the help name the same options.
manual=$(zcat "$scratch/usr/share/man/man1/visitas.1.gz" | sed 's/\\-/-/g')
options_of() { grep -oE -- '--[a-z][a-z-]*[a-z]' | sort -u; }
while read -r option; do
    check "the manual page explains $option, which --help lists" grep -q -- "$option" <<<"$manual"
done < <(options_of <<<"$help")
while read -r option; do
    check "--help lists $option, which the manual page names" grep -q -- "$option" <<<"$help"
done < <(options_of <<<"$manual")

# A user may not write beside the installed program: --write-settings writes into his own
# configuration folder and says so. Root may write anywhere, so run it as an ordinary user.
home="$tmp/home"
mkdir -p "$home"
as_user=()
if [[ $(id -u) == 0 ]]; then
    chown 65534:65534 "$home"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
    chmod a-w "$scratch/usr/bin"
fi
written=$(printf 'segredo-do-banco\n' | env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" \
    XDG_CONFIG_HOME="$home/.config" "${as_user[@]}" "$exe" --write-settings --host db.example \
    --user visitas --database visitas --auth shared 2>&1) || true
settings="$home/.config/visitas/Conexao.ini"
check "--write-settings says it wrote $settings" grep -q "gravadas em $settings" <<<"$written"
check "the user's Conexao.ini holds the connection" grep -q '^Hostname=db.example' "$settings"
check "the password is not in clear" bash -c "! grep -q segredo-do-banco '$settings'"
check "the user's Conexao.ini is his alone (600)" test "$(stat -c %a "$settings")" = 600
check "the user's settings key is his alone (600)" \
    test "$(stat -c %a "$home/.config/visitas/settings.key")" = 600
check "nothing was written beside the program" test ! -e "$scratch/usr/bin/Conexao.ini"
[[ $(id -u) == 0 ]] || chmod u+w "$scratch/usr/bin"

# The log lives in the user's state folder, and the program says where.
for state in "" "$home/estado"; do
    expected=${state:-$home/.local/state}/visitas/visitas.log
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_STATE_HOME HOME="$home" \
        ${state:+XDG_STATE_HOME="$state"} "${as_user[@]}" "$exe" --log-path 2>&1) || true
    check "visitas --log-path says $expected (got '$said')" test "$said" = "$expected"
done

# Every command of the README, the manual page and README.Debian, run as written.
if "$root/scripts/test-instructions.sh" "$scratch"; then
    pass "the README's, the manual page's and README.Debian's commands run as written"
else
    case $? in
    77) echo "skip the texts' commands: they run as root only, in a scratch machine" ;;
    *) fail "the README's, the manual page's and README.Debian's commands run as written" ;;
    esac
fi

if ((failures > 0)); then
    echo "test-package.sh: $failures check(s) failed"
    exit 1
fi
echo "test-package.sh: the package is sound"
