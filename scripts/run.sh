#!/usr/bin/env bash
# Sets everything up, builds what running needs (the editor, its tools and the default parts
# database, not the tests and benchmarks), and starts Kestrine. The build directory is the one
# scripts/test.sh uses, configured the same way, so a later test.sh builds the rest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build" --target kestrine --target kestrine-cli \
    --target schemaforge --target homeprobe --target default_parts_database
exec "$root/build/bin/kestrine" "$@"
