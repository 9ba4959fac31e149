#!/usr/bin/env bash
# Locators for a cell of a table too big to search: a GTK table of 1,500
# rows x 3 columns under Xvfb, openbox and AT-SPI. The recorder runs `record`
# while xdotool clicks the cell "Cliente 3", then the button "Novo" above the
# table. The cell's first verified locator is a path below the table, the
# next one the path from the window; the button, whose search stops at the
# table, gets the path from the window. An independent walk
# (query_locator.py) lands each on exactly the element clicked.
set -u
exe="$1"
source "$(dirname "$0")/../lib/dbus_session.sh"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/check.sh"
source "$here/desktop.sh"

desktop_workspace

/usr/bin/python3 "$here/big_table.py" 1500 >"$work/table" 2>&1 &
desktop_pids+=($!)
table_ready() { grep -q ready "$work/table"; }
check "the table is up" wait_long table_ready
dialog=$(wait_for_window Tabela)
read -r cx cy < <(element_center "Cliente 3" "table cell")
check "the cell is on the screen" test -n "$cx"

# The bound is wide: this test is about what the checks find (see
# locators_test.sh).
export OMBRIX_LOCATOR_CHECK_MS=10000
"$exe" record --seconds 60 --name Tabela --output "$work/recording.json" 2>"$work/err" &
recorder=$!
desktop_pids+=($recorder)
wait_for_line "Gravando"
xdotool windowactivate --sync "$dialog"
xdotool mousemove --sync "$cx" "$cy" mousedown 1
check "the cell's locators are checked" wait_for_line "^\[LOCATE\] ($cx,$cy)"
xdotool mouseup 1
read -r nx ny < <(element_center Novo "push button")
xdotool mousemove --sync "$nx" "$ny" mousedown 1
check "the button's locators are checked" wait_for_line "^\[LOCATE\] ($nx,$ny)"
xdotool mouseup 1
xdotool key ctrl+shift+F10
wait "$recorder"
check "record exits with 0" test $? = 0

/usr/bin/python3 - "$work/recording.json" >"$work/located" 2>&1 <<'PY'
import json, sys
clicks = [a for a in json.load(open(sys.argv[1]))["actions"] if a["type"] == "click"]
for n, click in enumerate(clicks):
    for entry in click["element"].get("locators", []):
        print(n, entry["matches"], entry["locator"])
PY
echo "recorded:"; cat "$work/located"
mapfile -t verified < <(sed -n 's/^0 1 //p' "$work/located")
check "two verified locators" test "${#verified[@]}" = 2
check "the first is a path below the table" grep -qx "type:Table > path:[0-9]*" <<<"${verified[0]:-}"
check "the second is the path from the window" grep -qx "path:[0-9|]*" <<<"${verified[1]:-}"
query() { /usr/bin/python3 "$here/query_locator.py" Tabela "$1"; }
check "the path below the table lands on the cell" test "$(query "${verified[0]:-}")" = "1
$cx $cy"
check "the path from the window lands on the cell" test "$(query "${verified[1]:-}")" = "1
$cx $cy"
check "the cell's name is listed, unchecked" grep -qx '0 None name:"Cliente 3" and type:DataItem' "$work/located"
button=$(sed -n 's/^1 1 //p' "$work/located")
check "the button's verified locator is its path from the window" grep -qx "path:[0-9|]*" <<<"$button"
check "which lands on the button" test "$(query "$button")" = "1
$nx $ny"
if [ "$failures" -ne 0 ]; then
  echo "--- standard error:"; grep -E '^\[(LOCATE|INSPECT)\]' "$work/err" | tail -12
fi
finish
