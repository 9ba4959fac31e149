#!/usr/bin/env bash
# Recording for real: a virtual X display with a window manager and the
# accessibility bus, GTK dialogs from zenity, input injected with xdotool
# (XTEST), captured by `ombrix-recorder record` through XRecord, AT-SPI and
# EWMH, and the written document checked.
set -u
exe="$1"
source "$(dirname "$0")/../lib/dbus_session.sh"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/check.sh"
source "$here/desktop.sh"

desktop_workspace

zenity --entry --title=Cadastro --text="Nome do cliente:" >/dev/null 2>&1 &
desktop_pids+=($!)
first=$(wait_for_window Cadastro)
check "the first dialog is up" test -n "$first"

"$exe" record --clipboard --seconds 60 --name "Cadastro de clientes" --output "$work/recording.json" 2>"$work/err" &
recorder=$!
desktop_pids+=($recorder)
for _ in $(seq 100); do grep -q "Gravando" "$work/err" && break; sleep 0.1; done
started=$(date +%s)


# The dialogs close on the release, and the click's window, screenshot and
# element are read after the press, behind any new window's screenshot: the
# button is held until the recorder has inspected the click, however slow
# the build.
press() {
  xdotool mousemove --sync "$1" "$2" mousedown 1
  wait_for_line "^\[INSPECT\] ($1,$2) took"
  xdotool mouseup 1
}

xdotool windowactivate --sync "$first"
read -r ex ey < <(element_center "" text)
press "$ex" "$ey"
xdotool type --delay 40 "maria silva"
# The keys reach the recorder in order: the chord flushes the text first.
xdotool key ctrl+a
wait_for_line '^\[KEY\] Press ctrl + a'
xdotool key ctrl+c
# Mouse and keyboard have an event thread each, so a click within a
# handler's time of a chord may be delivered before it, as with any pair of
# hooks; a person takes longer than that, the test waits for the chord.
wait_for_line '^\[CLB\] '
read -r okx oky < <(element_center OK "push button")
press "$okx" "$oky"

zenity --question --title=Segunda --text="Confirmar o cadastro?" >/dev/null 2>&1 &
desktop_pids+=($!)
second=$(wait_for_window Segunda)
check "the second dialog is up" test -n "$second"
xdotool windowactivate --sync "$second"
read -r yx yy < <(element_center Yes "push button")
press "$yx" "$yy"  # held until the recorder has inspected it
xdotool key ctrl+shift+F10
wait "$recorder"; rc=$?
elapsed=$(( $(date +%s) - started ))

check "record exits with 0" test "$rc" = 0
check "the stop chord ended the run (after ${elapsed}s of 60)" test "$elapsed" -lt 40
check "the actions were shown as they came" grep -q '^\[CLK\] Click' "$work/err"
check "the inspections were reported" grep -q '^\[INSPECT\] .* name="OK" type="ButtonControl"' "$work/err"

# What the run wrote is the user's alone: the folders it made 700, the files 600.
session=$(ls -d "$work/shots"/session_* | head -n 1)
check "the document is 600" test "$(stat -c %a "$work/recording.json")" = 600
check "the screenshot and session folders are 700" test "$(stat -c %a "$work/shots" "$session" | sort -u)" = 700
check "the screenshots are 600" test "$(stat -c %a "$session"/action_* | sort -u)" = 600

# The document, read with Python's json and Pillow.
/usr/bin/python3 - "$work/recording.json" > "$work/checks" 2>&1 <<'PY'
import json, sys
from PIL import Image

doc = json.load(open(sys.argv[1], encoding="utf-8"))
actions = doc["actions"]
def ok(what, cond):
    print(("ok" if cond else "FAIL") + " - " + what)

ok("the run's name", doc["name"] == "Cadastro de clientes")
types = [a["type"] for a in actions]
ok("the actions in the order they happened: " + " ".join(types),
   types == ["click", "type_text", "press_keys", "press_keys", "clipboard", "click", "app_opened", "window_focus",
             "click"])
ok("the copy read the clipboard", any(a["type"] == "clipboard" and a["clipboard_content"] == "maria silva"
                                      and a["clipboard_operation"] == "copy" for a in actions))
ok("typed text", any(a["type"] == "type_text" and a["text"] == "maria silva" for a in actions))
ok("the chord", any(a["type"] == "press_keys" and a["keys"] == ["ctrl", "a"] for a in actions))
ok("the stop chord is not recorded", not any(a.get("keys", [])[-1:] == ["f10"] for a in actions))
clicks = [a for a in actions if a["type"] == "click"]
ok("three clicks", len(clicks) == 3)
entry = clicks[0].get("element", {}) if clicks else {}
ok("the entry is an EditControl", entry.get("control_type") == "EditControl")

button = clicks[1].get("element", {}) if len(clicks) > 1 else {}
ok("the OK button", button.get("name") == "OK" and button.get("control_type") == "ButtonControl")
ok("its locator", button.get("locator") == "name:OK and type:ButtonControl")
ok("its toolkit", button.get("framework_id", "").lower() == "gtk")
ok("it is invocable", button.get("patterns", {}).get("invocable") is True)
# GTK puts fillers (panes) between a dialog and its buttons: the walk up
# stops at the first one.
ok("the parent walk stops at panes",
   isinstance(button.get("parent_chain", []), list)
   and all(p.get("control_type") not in ("PaneControl", "") for p in button.get("parent_chain", [])))
ok("the click's window", clicks[1].get("window_title") == "Cadastro" if len(clicks) > 1 else False)
rect = clicks[1].get("window_rect", {}) if len(clicks) > 1 else {}
ok("relative point inside the window", 0 <= clicks[1]["rel_x"] <= rect.get("width", -1) if rect else False)
opened = [a for a in actions if a["type"] == "app_opened"]
ok("the second dialog opened", any(a["app_title"] == "Segunda" and a["process_name"] == "zenity" for a in opened))
ok("the focus moved to it", any(a["type"] == "window_focus" and a["focused_window"] == "Segunda" for a in actions))
order = [t for t in types if t in ("app_opened", "window_focus")]
ok("opened before focus, before the third click",
   types.index("app_opened") < types.index("window_focus") < len(types) - 1 - types[::-1].index("click")
   if "app_opened" in types and "window_focus" in types else False)
third = clicks[2].get("element", {}) if len(clicks) > 2 else {}
ok("the third click's button", third.get("name") == "Yes" and third.get("control_type") == "ButtonControl")

sizes = {}
for a in actions:
    path = a.get("screenshot_path")
    if path:
        sizes.setdefault(a["type"], set()).add(Image.open(path).size)
ok("click cut-outs are 600 x 400", sizes.get("click") == {(600, 400)})
ok("typed text shows the whole monitor at 800 x 450", sizes.get("type_text") == {(800, 450)})
ok("chords too", sizes.get("press_keys") == {(800, 450)})
ok("no screenshot for focus changes", all("screenshot_path" not in a for a in actions if a["type"] == "window_focus"))
PY
while read -r line; do
  what="${line#* - }"
  case "$line" in ok*) check "$what" true ;; *) echo "$line"; check "$what" false ;; esac
done < "$work/checks"

# SIGTERM (and SIGINT) end a run in order too, with the document written.
"$exe" record --seconds 60 --output "$work/empty.json" 2>"$work/err2" &
recorder=$!
for _ in $(seq 100); do grep -q "Gravando" "$work/err2" && break; sleep 0.1; done
kill -TERM "$recorder"
wait "$recorder"; rc=$?
check "SIGTERM ends the run with 0" test "$rc" = 0
check "and writes the document" /usr/bin/python3 -c "import json,sys; d=json.load(open(sys.argv[1])); assert d['actions'] == []" "$work/empty.json"

# An output folder that stops taking files during the run: the recording is
# not lost, it goes to RECORDINGS_DIR, and the run says where (exit 1).
mkdir -p "$work/out"
"$exe" record --seconds 60 --output "$work/out/rec.json" 2>"$work/err3" &
recorder=$!
for _ in $(seq 100); do grep -q "Gravando" "$work/err3" && break; sleep 0.1; done
lock_dir "$work/out"
kill -TERM "$recorder"
wait "$recorder"; rc=$?
unlock_dir "$work/out"
saved=$(sed -n 's/^A gravação foi salva em //p' "$work/err3")
check "an output that cannot be written fails the run (1)" test "$rc" = 1
check "and the recording is saved in RECORDINGS_DIR instead" \
  /usr/bin/python3 -c "import json,sys; json.load(open(sys.argv[1])); assert sys.argv[1].startswith(sys.argv[2])" \
  "$saved" "$HOME/.ombrix-recorder/recordings/gravacao_"
check "in folders made 700" test "$(stat -c %a "$HOME/.ombrix-recorder" "$HOME/.ombrix-recorder/recordings" | sort -u)" = 700

# The reader takes the screenshot paths back: a preview lists them.
"$exe" preview "$work/recording.json" >/dev/null 2>"$work/preview_err"
check "the recording reads back with its screenshots" grep -q "$work/shots/session_" "$work/preview_err"

if [ "$failures" -ne 0 ]; then echo "--- stderr of record:"; cat "$work/err"; /usr/bin/python3 -c "import json,sys; [print(a[\"type\"], a[\"timestamp\"], a.get(\"text\"), a.get(\"keys\")) for a in json.load(open(sys.argv[1]))[\"actions\"]]" "$work/recording.json"; fi
finish
