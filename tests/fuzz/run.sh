#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) and either
# replays the committed corpus once (CI) or fuzzes one target for a while.
#   tests/fuzz/run.sh replay
#   tests/fuzz/run.sh fuzz TARGET SECONDS
#     (TARGET: project_reader, utf, isql_statement, parts_import, clipboard)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/build-fuzz"
mkdir -p "$out"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
       -I"$root/src")
platform=("$root/src/platform/platform.cpp" "$root/src/platform/utf.cpp")
document=("$root/src/document/project.cpp" "$root/src/document/project_file.cpp")
partsdb=("$root/src/partsdb/parts_import.cpp" "$root/src/partsdb/partsdb.cpp"
         "$root/src/partsdb/parts_schema.cpp" "$root/src/platform/output_file.cpp")

build() {
    local name=$1
    shift
    if [ ! -x "$out/$name" ] || [ -n "$(find "$root/src" "$root/tests/fuzz" -newer "$out/$name" \
            -name '*.cpp' -o -newer "$out/$name" -name '*.h' | head -n 1)" ]; then
        clang++ "${flags[@]}" -o "$out/$name" "$@"
    fi
}

build project_reader_fuzz "$root/tests/fuzz/project_reader_fuzz.cpp" "${document[@]}" "${platform[@]}"
build utf_fuzz "$root/tests/fuzz/utf_fuzz.cpp" "${platform[@]}"
build clipboard_fuzz "$root/tests/fuzz/clipboard_fuzz.cpp" "$root/src/document/clipboard.cpp" \
    "$root/src/document/project.cpp" "${platform[@]}"
build isql_statement_fuzz "$root/tests/fuzz/isql_statement_fuzz.cpp" "$root"/src/isql/*.cpp -I/usr/include/postgresql -lsqlite3 -lpq
build parts_import_fuzz "$root/tests/fuzz/parts_import_fuzz.cpp" "${partsdb[@]}" "${platform[@]}" \
    "$root"/src/isql/*.cpp -I/usr/include/postgresql -lsqlite3 -lpq -licuuc -lcrypto

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
case "${1:-replay}" in
    replay)
        for target in project_reader utf isql_statement parts_import clipboard; do
            echo "replaying the $target corpus"
            "$out/${target}_fuzz" -runs=0 "$root/tests/fuzz/corpus/$target"
        done
        ;;
    fuzz)
        target=$2
        seconds=$3
        work="$out/corpus-$target"
        mkdir -p "$work"
        "$out/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
            -artifact_prefix="$out/$target-" "$work" "$root/tests/fuzz/corpus/$target"
        ;;
    *)
        echo "usage: tests/fuzz/run.sh replay | fuzz TARGET SECONDS" >&2
        exit 2
        ;;
esac
