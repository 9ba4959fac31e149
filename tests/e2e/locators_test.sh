#!/usr/bin/env bash
# Locators checked while recording: a GTK form (zenity --forms) with two
# entries labelled alike, under Xvfb, openbox and AT-SPI. The recorder runs
# `record` while xdotool clicks the first entry, the second, then OK. The
# second entry's first verified locator is not the first entry's, and an
# independent search (query_locator.py) finds exactly that entry with it;
# OK's is its name and type; every click has its window's locator.
set -u
exe="$1"
source "$(dirname "$0")/../lib/dbus_session.sh"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/check.sh"
source "$here/desktop.sh"

desktop_workspace

zenity --forms --title=Cadastro --text=Cadastro --add-entry=Nome --add-entry=Nome >/dev/null 2>&1 &
desktop_pids+=($!)
dialog=$(wait_for_window Cadastro)
check "the form is up" test -n "$dialog"
query() { /usr/bin/python3 "$here/query_locator.py" Cadastro "$1"; }
for _ in $(seq 50); do [ "$(query type:Edit | sed -n 1p)" = 2 ] && break; sleep 0.1; done
mapfile -t entries < <(query type:Edit | tail -n +2)
check "it has two entries" test "${#entries[@]}" = 2

# The checks are bounded for users at 300 ms from the click; this test is
# about what they find, not about the bound (a sanitizer build or a busy
# machine takes longer), so the bound is wide.
export OMBRIX_LOCATOR_CHECK_MS=10000
"$exe" record --seconds 60 --name Cadastro --output "$work/recording.json" 2>"$work/err" &
recorder=$!
desktop_pids+=($recorder)
wait_for_line "Gravando"
xdotool windowactivate --sync "$dialog"

# Each click is held until its locators have been checked. OK's is held
# until the end, so that the form stays open for the searches below.
click_and_wait() {
  xdotool mousemove --sync "$1" "$2" mousedown 1
  check "$3" wait_for_line "^\[LOCATE\] ($1,$2)"
  [ "${4:-}" = hold ] || xdotool mouseup 1
}
read -r x1 y1 <<<"${entries[0]}"
read -r x2 y2 <<<"${entries[1]}"
click_and_wait "$x1" "$y1" "the first entry's locators are checked"
click_and_wait "$x2" "$y2" "the second entry's locators are checked"
read -r ox oy < <(element_center OK "push button")
click_and_wait "$ox" "$oy" "OK's locators are checked" hold
xdotool key ctrl+shift+F10
wait "$recorder"
check "record exits with 0" test $? = 0

/usr/bin/python3 - "$work/recording.json" >"$work/located" 2>&1 <<'PY'
import json, sys
clicks = [a for a in json.load(open(sys.argv[1]))["actions"] if a["type"] == "click"]
for click in clicks:
    verified = [l["locator"] for l in click["element"].get("locators", []) if l["matches"] == 1]
    print(verified[0] if verified else "-")
    print(click.get("window_locator", "-"))
PY
mapfile -t located <"$work/located"
echo "recorded: ${located[*]}"
check "three clicks with locators" test "${#located[@]}" = 6
check "the entries' first verified locators differ" test "${located[0]}" != "${located[2]}" -a "${located[2]}" != -
check "the second entry's locator finds it alone" test "$(query "${located[2]}")" = "1
$x2 $y2"
check "the first entry's locator finds it alone" test "$(query "${located[0]}")" = "1
$x1 $y1"
check "OK's is its name and type" test "${located[4]}" = "name:OK and type:Button"
check "each click has its window's locator" test "${located[1]}${located[3]}${located[5]}" = \
  "executable:zenityexecutable:zenityexecutable:zenity"
xdotool mouseup 1
if [ "$failures" -ne 0 ]; then
  cut -c1-400 "$work/recording.json" | grep -A12 '"locators"' | head -40
  echo "--- standard error:"; grep -E '^\[(LOCATE|INSPECT)\]' "$work/err" | tail -12
fi
finish
