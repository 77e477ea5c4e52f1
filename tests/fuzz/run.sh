#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) and either
# replays the committed corpus once (CI), fuzzes one target for a while, or writes anew the
# starting inputs that the program's own writer makes (projects and clipboards with fields).
#   tests/fuzz/run.sh replay
#   tests/fuzz/run.sh fuzz TARGET SECONDS
#     (TARGET: project_reader, utf, isql_statement, parts_import, clipboard)
#   tests/fuzz/run.sh corpus
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/build-fuzz"
mkdir -p "$out"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
       -I"$root/src")
platform=("$root/src/platform/platform.cpp" "$root/src/platform/utf.cpp")
document=("$root/src/document/project.cpp" "$root/src/document/project_file.cpp"
          "$root/src/document/extensions.cpp" "$root/src/document/part_link.cpp"
          "$root/src/document/simulation_setup.cpp")
partsdb=("$root/src/partsdb/parts_import.cpp" "$root/src/partsdb/part_keys.cpp"
         "$root/src/platform/csv_text.cpp"
         "$root/src/partsdb/partsdb.cpp" "$root/src/partsdb/parts_schema.cpp"
         "$root/src/platform/output_file.cpp" "$root/src/platform/printable.cpp")

build() {
    local name=$1
    shift
    if [ ! -x "$out/$name" ] || [ -n "$(find "$root/src" "$root/tests/fuzz" -newer "$out/$name" \
            -name '*.cpp' -o -newer "$out/$name" -name '*.h' | head -n 1)" ]; then
        clang++ "${flags[@]}" -o "$out/$name" "$@"
    fi
}

# Builds one target (only what a command needs: the engine's targets take long to compile).
build_target() {
    case $1 in
        project_reader)
            build project_reader_fuzz "$root/tests/fuzz/project_reader_fuzz.cpp" "${document[@]}" \
                "${platform[@]}" ;;
        utf)
            build utf_fuzz "$root/tests/fuzz/utf_fuzz.cpp" "${platform[@]}" ;;
        clipboard)
            build clipboard_fuzz "$root/tests/fuzz/clipboard_fuzz.cpp" \
                "$root/src/document/clipboard.cpp" "${document[@]}" "${platform[@]}" ;;
        isql_statement)
            build isql_statement_fuzz "$root/tests/fuzz/isql_statement_fuzz.cpp" \
                "$root"/src/isql/*.cpp -I/usr/include/postgresql -lsqlite3 -lpq ;;
        parts_import)
            build parts_import_fuzz "$root/tests/fuzz/parts_import_fuzz.cpp" "${partsdb[@]}" \
                "${platform[@]}" "$root"/src/isql/*.cpp -I/usr/include/postgresql -lsqlite3 -lpq \
                -licuuc -lcrypto ;;
        *)
            echo "tests/fuzz/run.sh: no target $1" >&2
            exit 2 ;;
    esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
case "${1:-replay}" in
    replay)
        for target in project_reader utf isql_statement parts_import clipboard; do
            build_target "$target"
            echo "replaying the $target corpus"
            "$out/${target}_fuzz" -runs=0 "$root/tests/fuzz/corpus/$target"
        done
        ;;
    fuzz)
        target=$2
        seconds=$3
        build_target "$target"
        work="$out/corpus-$target"
        mkdir -p "$work"
        "$out/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
            -artifact_prefix="$out/$target-" "$work" "$root/tests/fuzz/corpus/$target"
        ;;
    corpus)
        # An ordinary program (not a fuzz target): the same sources, with the sanitizers.
        if [ ! -x "$out/make_corpus" ] || [ -n "$(find "$root/src/document" \
                "$root/tests/fuzz/make_corpus.cpp" -newer "$out/make_corpus" | head -n 1)" ]; then
            clang++ -std=c++20 -g -O1 -fsanitize=address,undefined -fno-sanitize-recover=all \
                -I"$root/src" -o "$out/make_corpus" "$root/tests/fuzz/make_corpus.cpp" \
                "$root/src/document/clipboard.cpp" "${document[@]}" "${platform[@]}"
        fi
        "$out/make_corpus" "$root/tests/fuzz/corpus/project_reader" \
            "$root/tests/fuzz/corpus/clipboard"
        ;;
    *)
        echo "usage: tests/fuzz/run.sh replay | fuzz TARGET SECONDS | corpus" >&2
        exit 2
        ;;
esac
