#!/usr/bin/env bash
# Builds the fuzz targets with clang for the fuzzing engine (address and undefined-behaviour
# sanitizers) in build-fuzz, through the project's own CMake targets, and either replays the
# committed corpus once (CI), fuzzes one target for a while, or writes anew the starting inputs
# that the program's own writer makes (projects and clipboards with fields).
#   tests/fuzz/run.sh replay
#   tests/fuzz/run.sh fuzz TARGET SECONDS
#     (TARGET: project_reader, utf, isql_statement, parts_import, clipboard, raw_file, model_text)
#   tests/fuzz/run.sh corpus
# KESTRINE_FUZZ_BUILD names another build folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${KESTRINE_FUZZ_BUILD:-$root/build-fuzz}"
targets=(project_reader utf isql_statement parts_import clipboard raw_file model_text)

configure() {
    if [ ! -f "$out/build.ninja" ]; then
        cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
            -DCMAKE_C_FLAGS=-O1 -DCMAKE_CXX_FLAGS=-O1 \
            -DKESTRINE_FUZZ=ON -DKESTRINE_SANITIZE=ON -DKESTRINE_BUILD_BENCH=OFF >/dev/null
    fi
}

# Builds only what the named targets need: the whole program takes long to compile.
build() {
    configure
    cmake --build "$out" --target "$@"
}

known() {
    local t
    for t in "${targets[@]}"; do
        [ "$t" = "$1" ] && return 0
    done
    echo "tests/fuzz/run.sh: no target $1" >&2
    exit 2
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
case "${1:-replay}" in
    replay)
        build "${targets[@]/%/_fuzz}"
        for target in "${targets[@]}"; do
            echo "replaying the $target corpus"
            "$out/bin/${target}_fuzz" -runs=0 "$root/tests/fuzz/corpus/$target"
        done
        ;;
    fuzz)
        target=$2
        seconds=$3
        known "$target"
        build "${target}_fuzz"
        work="$out/corpus-$target"
        mkdir -p "$work"
        "$out/bin/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
            -artifact_prefix="$out/$target-" "$work" "$root/tests/fuzz/corpus/$target"
        ;;
    corpus)
        # An ordinary program (not a fuzz target), built with the sanitizers.
        build make_corpus
        "$out/bin/make_corpus" "$root/tests/fuzz/corpus/project_reader" \
            "$root/tests/fuzz/corpus/clipboard"
        ;;
    *)
        echo "usage: tests/fuzz/run.sh replay | fuzz TARGET SECONDS | corpus" >&2
        exit 2
        ;;
esac
