#!/bin/bash
# Kills the editor at random moments while it draws and writes recovery copies, starts it again
# each time and checks what the restart offers: nothing, or one copy that opens as the project.
# Not part of the regular suite (it runs for minutes).
#
#   bash tests/stress/recovery_stress.sh BUILD_DIR [ROUNDS]      (default 300 rounds)
#
# Each round: the editor (build/bin/recovery_editor draw-loop, offscreen, interval 1 second)
# adds a wire segment every 20 ms; after a random 0.3 to 5 seconds it gets SIGKILL. The editor
# started again answers the start-up question with Restore and reports what it found. A round
# fails when a question offers a copy that does not open, when a copy is reported refused, or
# when anything of an ended editor is left over after the restart ended normally.
set -u
build=${1:?usage: recovery_stress.sh BUILD_DIR [ROUNDS]}
rounds=${2:-300}
editor=$(cd "$build" && pwd)/bin/recovery_editor
[ -x "$editor" ] || { echo "no $editor; build the recovery_tests target first" >&2; exit 2; }

work=$(mktemp -d /tmp/kestrine-stress-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config/Kestrine"
printf '[recovery]\nintervalSeconds=1\n' >"$work/config/Kestrine/kestrine.conf"
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state QT_QPA_PLATFORM=offscreen

nothing=0 restored=0 failed=0 unfinished=0
for ((round = 1; round <= rounds; round++)); do
    rm -rf "$work/state"
    "$editor" draw-loop 2>/dev/null &
    pid=$!
    sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.3f", 0.3 + 4.7 * r / 32767 }')"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    out=$("$editor" restore 2>/dev/null)
    code=$?
    asked=$(sed -n 's/^asked //p' <<<"$out")
    refused=$(sed -n 's/^refused //p' <<<"$out")
    objects=$(sed -n 's/^objects //p' <<<"$out")
    # What is left of an ended editor: a folder with an owner's record or a copy in it. A
    # folder holding only a temporary file (killed while it made the folder) is removed by a
    # later start once it is a minute old; counted apart.
    left=$(find "$work/state" -path '*/recovery/s*/*' \( -name owner -o -name '*.kschm' \) \
        2>/dev/null | wc -l)
    folders=$(find "$work/state" -mindepth 3 -maxdepth 3 -path '*/recovery/s*' 2>/dev/null | wc -l)
    [ "$left" = 0 ] && unfinished=$((unfinished + folders))
    verdict=fail
    if [ "$code" = 0 ] && [ "$refused" = 0 ] && [ "$left" = 0 ]; then
        if [ "$asked" = 0 ] && [ "$objects" = 0 ]; then
            verdict=nothing
        elif [ "$asked" = 1 ] && [ "${objects:-0}" -gt 0 ] && grep -q '^title .*(recovered)' <<<"$out"; then
            verdict=restored
        fi
    fi
    case $verdict in
        nothing) nothing=$((nothing + 1)) ;;
        restored) restored=$((restored + 1)) ;;
        *)
            failed=$((failed + 1))
            echo "round $round failed (exit $code, $left sessions left):" >&2
            echo "$out" >&2
            find "$work/state" -type f >&2
            ;;
    esac
done
echo "$rounds rounds: $restored restored a copy that opened, $nothing offered nothing, $failed failed" \
    "($unfinished folders of editors killed while making them)"
[ "$failed" = 0 ]
