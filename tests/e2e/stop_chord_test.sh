#!/usr/bin/env bash
# The stop chord stays the recorder's: with a window that logs its keys
# (xev) in front, Ctrl+Shift+F10 stops the recording and the window never
# gets its F10, while the keys typed before it, and Shift+F10 alone, reach
# the window as usual.
set -u
exe="$1"
source "$(dirname "$0")/../lib/dbus_session.sh"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/check.sh"
source "$here/desktop.sh"

desktop_workspace

stdbuf -oL xev -name "Teclas" >"$work/xev" 2>/dev/null &
desktop_pids+=($!)
window=$(wait_for_window "Teclas")
check "the key logger is up" test -n "$window"

"$exe" record --seconds 60 --name "Atalho" --output "$work/atalho.json" 2>"$work/err" &
recorder=$!
desktop_pids+=($recorder)
for _ in $(seq 100); do grep -q "Gravando" "$work/err" && break; sleep 0.1; done
xdotool windowactivate --sync "$window"
xdotool type --delay 40 "ab"
xdotool key shift+F10
# The server handles the keys in order: the logger has the ones before the
# chord once it has the marker typed after them.
xdotool key z
for _ in $(seq 100); do grep -q "keysym 0x7a, z" "$work/xev" && break; sleep 0.1; done
f10_before=$(grep -c "keysym 0xffc7, F10" "$work/xev")
xdotool key ctrl+shift+F10
wait "$recorder"
check "the chord stops the recording" test "$?" = 0
xdotool key c
for _ in $(seq 100); do grep -q "keysym 0x63, c" "$work/xev" && break; sleep 0.1; done

check "the keys typed before reach the window" grep -q "keysym 0x62, b" "$work/xev"
check "Shift+F10 alone reaches it too" test "$f10_before" -ge 1
check "the chord's F10 does not" test "$(grep -c "keysym 0xffc7, F10" "$work/xev")" = "$f10_before"
check "the keys after the stop reach it again" grep -q "keysym 0x63, c" "$work/xev"
check "the chord itself is not a step" bash -c '! grep -q "\"ctrl\"" "$0"' "$work/atalho.json"
if [ "$failures" -ne 0 ]; then cat "$work/err" "$work/atalho.json"; fi

finish
