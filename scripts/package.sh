#!/usr/bin/env bash
# Builds the Debian package of Kestrine into build-package/ (kestrine_VERSION_ARCH.deb) with the
# distribution's hardening flags: fortified library calls, the strong stack protector, and
# relocations made read-only and bound at start-up.
#   KESTRINE_CMAKE_OPTIONS adds configure options (CI turns warnings into errors with it).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
dir="$root/build-package"
# dpkg-buildflags maps the directory it runs in to "." in the debug information.
cd "$root"
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
cppflags="$(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
bash "$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Release -DKESTRINE_PACKAGE=ON \
    -DCMAKE_INSTALL_PREFIX=/opt/kestrine -DKESTRINE_BUILD_TESTS=OFF -DKESTRINE_BUILD_BENCH=OFF \
    "-DCMAKE_C_FLAGS=$(dpkg-buildflags --get CFLAGS) $cppflags" \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
    "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags"
cd "$dir"
cpack -G DEB
ls "$dir"/kestrine_*.deb
