#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, test, package and run the
# client.
# Only missing packages are installed, so a second run changes nothing and
# needs no network. Runs apt-get as root, or through sudo when available.
#
# The MariaDB server package is only used for its programs: our scripts run
# private servers on their own port and socket. The system service that the
# package would start is kept from starting during the install, and a failure
# to start it (a container without systemd) cannot fail the install.
set -euo pipefail

PACKAGES=(
    cmake
    ninja-build
    g++
    pkg-config
    qt6-base-dev
    qt6-qpa-plugins
    qt6-translations-l10n
    libgl-dev
    libmariadb-dev
    libsodium-dev
    # the font configuration is loaded while the application starts
    libfontconfig-dev
    # the reports' PDF files compress their streams
    zlib1g-dev
    # the visits panel's charts and the lists' spreadsheet export
    qt6-charts-dev
    libxlsxwriter-dev
    # a visit's attachments are shown inside the client: PDF files through Qt PDF
    qt6-pdf-dev
    libqt6sql6-mysql
    # the monthly statement merges the signed sheets into one PDF through qpdf
    libqpdf-dev
    qpdf
    mariadb-server
    mariadb-client
    # scripts/cluster.sh: the Galera provider, and the state transfers between its nodes
    galera-4
    rsync
    iproute2
    fonts-liberation
    fonts-crosextra-carlito
    poppler-utils
    # the tests read exported workbooks back
    python3-openpyxl
    # scripts/db.sh makes each server's certificates; the client without a desktop runs
    # under xvfb-run
    openssl
    xvfb
    xauth
    # the file dialogs are checked under the GTK desktop's platform theme
    qt6-gtk-platformtheme
    # packaging: dpkg-shlibdeps, the desktop entry check, PNG icons from the SVG
    dpkg-dev
    desktop-file-utils
    file
    librsvg2-bin
    lintian
    # the package's AppStream metadata is checked with appstreamcli
    appstream
)

die() {
    echo "install-deps.sh: $*" >&2
    exit 1
}

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    die "this script needs a Debian-based system (dpkg-query and apt-get)"
fi

missing=()
for package in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
    echo "install-deps.sh: all required packages are installed"
    exit 0
fi

echo "install-deps.sh: installing ${missing[*]}"

as_root=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null 2>&1 ||
        die "missing packages (${missing[*]}) and not root: run this script as root or install sudo"
    as_root=(sudo)
fi

# policy-rc.d answering 101 tells invoke-rc.d and deb-systemd-invoke not to
# start services, so mariadb-server's postinst leaves the system server
# stopped. Only a file that we created ourselves is removed afterwards.
policy=/usr/sbin/policy-rc.d
own_policy=no
remove_policy() {
    if [[ $own_policy == yes ]]; then
        "${as_root[@]}" rm -f "$policy" || true
    fi
}
trap remove_policy EXIT
if [[ " ${missing[*]} " == *" mariadb-server "* && ! -e $policy ]]; then
    printf '#!/bin/sh\n# Temporary: keep package scripts from starting services.\nexit 101\n' |
        "${as_root[@]}" tee "$policy" >/dev/null
    "${as_root[@]}" chmod 755 "$policy"
    own_policy=yes
fi

export DEBIAN_FRONTEND=noninteractive
apt_get=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)

"${apt_get[@]}" update || die "apt-get update failed"
if ! "${apt_get[@]}" install -y "${missing[@]}"; then
    # A service that cannot be started may leave a package half configured.
    # Finishing the configuration is enough when nothing else went wrong.
    echo "install-deps.sh: apt-get install reported an error, finishing package configuration" >&2
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive dpkg --configure -a || true
fi

still_missing=()
for package in "${missing[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || still_missing+=("$package")
done
((${#still_missing[@]} == 0)) || die "could not install: ${still_missing[*]}"
echo "install-deps.sh: packages installed"
