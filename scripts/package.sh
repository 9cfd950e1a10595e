#!/usr/bin/env bash
# Builds the client from a clean configuration and makes its Debian package in dist/:
#
#   scripts/package.sh
#
# The build goes into build-package/ (Release, installed under /usr), so that the everyday
# build/ is left alone. Install the package with `sudo apt install ./dist/visitas_*.deb`.
# VISITAS_PACKAGE_BUILD_DIR picks another build folder.
set -euo pipefail

root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd -P)
cd -- "$root"
build_dir=${VISITAS_PACKAGE_BUILD_DIR:-build-package}

die() {
    echo "package.sh: $*" >&2
    exit 1
}

"$root/scripts/install-deps.sh"

echo "package.sh: configuring and building in $build_dir/"
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" ||
    die "cmake configuration failed"
cmake --build "$build_dir" --target visitas visitas_icons visitas_docs || die "build failed"

echo "package.sh: making the package"
rm -rf -- "$build_dir/cpack"
(cd -- "$build_dir" && cpack -G DEB -B "$PWD/cpack") >"$build_dir/cpack.log" 2>&1 || {
    tail -n 30 "$build_dir/cpack.log" >&2
    die "cpack failed (full output in $build_dir/cpack.log)"
}
shopt -s nullglob
debs=("$build_dir"/cpack/*.deb)
((${#debs[@]} == 1)) || die "cpack made ${#debs[@]} packages instead of one"
mkdir -p dist
cp -- "${debs[0]}" dist/
echo "package.sh: dist/$(basename -- "${debs[0]}")"
