#!/usr/bin/env bash
# Configures and builds Kestrine into a build directory (default: build).
#   scripts/build.sh [BUILD_DIR] [extra cmake options...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build}"
shift || true
# KESTRINE_CMAKE_OPTIONS adds options to every configure (CI turns warnings into errors with it).
# shellcheck disable=SC2086
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KESTRINE_CMAKE_OPTIONS:-} "$@" >/dev/null
cmake --build "$dir"
