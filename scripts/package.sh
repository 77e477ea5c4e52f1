#!/usr/bin/env bash
# Builds the Debian package of Kestrine into build-package/ (kestrine_VERSION_ARCH.deb).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
dir="$root/build-package"
bash "$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Release -DKESTRINE_PACKAGE=ON \
    -DCMAKE_INSTALL_PREFIX=/opt/kestrine -DKESTRINE_BUILD_TESTS=OFF -DKESTRINE_BUILD_BENCH=OFF
cd "$dir"
cpack -G DEB
ls "$dir"/kestrine_*.deb
