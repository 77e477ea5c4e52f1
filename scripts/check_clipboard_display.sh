#!/usr/bin/env bash
# Copy in one running editor, paste in a second one, on a real X display (Xvfb with openbox):
# the first editor selects its page (Ctrl+A) and copies it (Ctrl+C), the clipboard must offer
# application/x-kestrine-objects and a text list, the second pastes (Ctrl+V), turns the group
# (R), drops it and saves (Ctrl+S); its project must then hold both circuits, the pasted
# components renumbered.
#   scripts/check_clipboard_display.sh [BUILD_DIR] [DISPLAY_NUMBER]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$root/build}/bin"
export DISPLAY=":${2:-21}"
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

cp "$root/docs/examples/circuit.kschm" "$work/a.kschm"
cp "$root/docs/examples/circuit.kschm" "$work/b.kschm"
Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
sleep 2
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 2
"$bin/kestrine" "$work/a.kschm" >"$work/a.log" 2>&1 &
pids+=($!)
"$bin/kestrine" "$work/b.kschm" >"$work/b.log" 2>&1 &
pids+=($!)
window() {
    for _ in $(seq 50); do
        local w
        w="$(xdotool search --name "$1 - Kestrine" 2>/dev/null | head -n 1)" || true
        [ -n "$w" ] && { echo "$w"; return; }
        sleep 0.2
    done
    echo "no window for $1" >&2
    exit 1
}
a="$(window a.kschm)"
b="$(window b.kschm)"
sleep 1
xdotool windowmove "$a" 0 0
xdotool windowmove "$b" 640 280
# The palettes go to the far corner, out of the pages' way.
for p in $(xdotool search --name '^Parts Palette$'); do
    xdotool windowmove "$p" 1880 1040
done
sleep 1

# Inside the page window, below its title and right of the drawn circuit.
xdotool windowactivate --sync "$a" mousemove 700 450 click 1
sleep 0.5
xdotool key ctrl+a
sleep 0.3
xdotool key ctrl+c
sleep 1
targets="$(timeout 5 xclip -o -selection clipboard -t TARGETS)"
grep -qx 'application/x-kestrine-objects' <<<"$targets" || { echo "no objects on the clipboard" >&2; exit 1; }
text="$(timeout 5 xclip -o -selection clipboard -t text/plain)"
grep -q $'^R1\t470\tResistor$' <<<"$text" || { echo "no text list: $text" >&2; exit 1; }

xdotool windowactivate --sync "$b" mousemove 1300 500 click 1
sleep 0.5
xdotool key ctrl+v
sleep 0.3
xdotool mousemove 1320 620
sleep 0.3
xdotool key r
sleep 0.3
xdotool mousemove 1350 650 click 1
sleep 0.5
xdotool key ctrl+s
sleep 1
info="$("$bin/kestrine-cli" info "$work/b.kschm")"
grep -q '^objects 22$' <<<"$info" || { echo "the paste did not land: $info" >&2; exit 1; }
for ref in V2 R2 D2 GND2; do
    grep -q "reference \"$ref\"" <<<"$info" || { echo "no $ref: $info" >&2; exit 1; }
done
echo "copied in one editor and pasted in another: ok"
