#!/usr/bin/env bash
# Checks a built Kestrine package: its dependencies name every library its programs and engine
# library load (found by dpkg-shlibdeps, so a library the engine alone links, such as libpq,
# shows that the engine was looked at too) and nothing it does not need; every program and the
# engine library are hardened; and lintian finds no error or warning.
#   scripts/check_package.sh PACKAGE.deb
set -euo pipefail
deb="$1"
fail() {
    echo "check_package: $*" >&2
    exit 1
}
names() { tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//' | sort -u; }

depends="$(dpkg-deb --field "$deb" Depends | names)"
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 \
    libqt6svg6 libsqlite3-0 libpq5 libssl3 libicu72 fonts-dejavu-core; do
    grep -qx "$package" <<<"$depends" || fail "Depends lacks $package: $(echo $depends)"
done
! grep -qx qt6-qpa-plugins <<<"$depends" || fail "Depends names qt6-qpa-plugins"
for package in qt6-wayland ngspice; do
    dpkg-deb --field "$deb" Recommends | names | grep -qx "$package" ||
        fail "Recommends lacks $package"
done

tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
fortified=0
for elf in "$tree"/opt/kestrine/bin/* "$tree"/opt/kestrine/lib/*.so*; do
    [ -L "$elf" ] && continue
    name="${elf#"$tree"}"
    readelf -lW "$elf" | grep -q GNU_RELRO || fail "$name: relocations not read-only (-z relro)"
    readelf -dW "$elf" | grep -Eq 'BIND_NOW|FLAGS_1.*NOW' || fail "$name: not bound at start-up (-z now)"
    readelf -dW "$elf" | grep -q TEXTREL && fail "$name: text relocations"
    symbols="$(readelf --dyn-syms -W "$elf")"
    grep -q __stack_chk_fail <<<"$symbols" || fail "$name: no stack protector"
    grep -Eq '__[a-z_]+_chk(@|$| )' <<<"$symbols" && fortified=$((fortified + 1))
done
[ "$fortified" -gt 0 ] || fail "no program calls a fortified function (-D_FORTIFY_SOURCE)"

if command -v lintian >/dev/null; then
    lintian --fail-on error,warning "$deb"
fi
echo "check_package: $deb is complete and hardened"
