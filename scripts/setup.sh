#!/usr/bin/env bash
# The one place where Kestrine's build and run dependencies are installed (Debian 12).
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-svg-dev libgl-dev
    libsqlite3-dev libssl-dev libicu-dev
    libpq-dev postgresql
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core
    clang-format
    clang libclang-rt-14-dev
    xvfb xauth openbox xdotool xclip
    poppler-utils libxml2-utils desktop-file-utils lintian python3 strace
    ngspice pcb-rnd-core pcb-rnd-import-net pcb-rnd-io-standard
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
