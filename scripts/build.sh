#!/usr/bin/env bash
# Configures and builds Kestrine into a build directory (default: build): every target, or only
# the ones named with --target.
#   scripts/build.sh [BUILD_DIR] [--target NAME]... [extra cmake options...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build}"
shift || true
options=()
targets=()
while [ $# -gt 0 ]; do
    if [ "$1" = "--target" ] && [ $# -gt 1 ]; then
        targets+=("$2")
        shift 2
    else
        options+=("$1")
        shift
    fi
done
# KESTRINE_CMAKE_OPTIONS adds options to every configure (CI turns warnings into errors with it).
# shellcheck disable=SC2086
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KESTRINE_CMAKE_OPTIONS:-} \
    ${options[@]+"${options[@]}"} >/dev/null
cmake --build "$dir" ${targets[@]+--target "${targets[@]}"}
