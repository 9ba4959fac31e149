#!/usr/bin/env bash
# A password typed during a real recording: a GTK password entry (zenity
# --password) under Xvfb, openbox and AT-SPI, typed into with xdotool while
# `ombrix-recorder record` captures. Neither the document, nor standard
# error, nor what a generation would send holds a character of it; the
# typed text is a secret variable.
set -u
exe="$1"
source "$(dirname "$0")/../lib/dbus_session.sh"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/check.sh"
source "$here/desktop.sh"

desktop_workspace


# One recording of the dialog: the user name, Tab, the password typed by
# the function named in $2, Enter. $1 names the run; the files are
# $work/$1.*. The password the dialog must get is in $3.
record_dialog() {
  local run=$1 type_password=$2 password=$3
  zenity --password --username --title=Acesso >"$work/$run.zenity" 2>/dev/null &
  local zenity_pid=$!
  desktop_pids+=($zenity_pid)
  local dialog
  dialog=$(wait_for_window Acesso)
  check "$run: the password dialog is up" test -n "$dialog"

  "$exe" record --clipboard --seconds 60 --name "Acesso" --output "$work/$run.json" 2>"$work/err" &
  local recorder=$!
  desktop_pids+=($recorder)
  for _ in $(seq 100); do grep -q "Gravando" "$work/err" && break; sleep 0.1; done

  xdotool windowactivate --sync "$dialog"
  xdotool type --delay 40 "maria"  # the user name entry has the focus
  wait_for_line '^\[TXT\] Type .*"'
  xdotool key Tab
  wait_for_line '^\[KEY\] Press tab'
  $type_password
  xdotool key Return
  wait_for_line '^\[KEY\] Press enter'
  xdotool key ctrl+shift+F10
  wait "$recorder"; local rc=$?
  check "$run: record exits with 0" test "$rc" = 0
  wait "$zenity_pid"
  check "$run: the dialog really got the password" grep -qxF "maria|$password" "$work/$run.zenity"
  cp "$work/err" "$work/$run.err"

  "$exe" preview "$work/$run.json" >"$work/$run.preview_out" 2>"$work/$run.preview_err"
  # No piece of four characters of the password anywhere.
  local pieces=() i
  for ((i = 0; i + 4 <= ${#password}; i++)); do pieces+=(-e "${password:i:4}"); done
  for file in json err preview_out preview_err; do
    check "$run: $file holds no piece of the password" bash -c '! grep -qF "$@" "$0"' "$work/$run.$file" "${pieces[@]}"
  done
  check "$run: the action list line shows bullets" grep -qF '[TXT] Type "••••••"' "$work/$run.err"

  /usr/bin/python3 - "$work/$run.json" "$run" > "$work/checks" 2>&1 <<'PY'
import json, re, sys

doc = json.load(open(sys.argv[1], encoding="utf-8"))
run = sys.argv[2]
actions = doc["actions"]
def ok(what, cond):
    print(("ok" if cond else "FAIL") + " - " + run + ": " + what)

types = [a["type"] for a in actions]
clicked_again = run == "again"
expected = ["type_text", "press_keys", "type_text"] + (["click"] if clicked_again else []) + ["press_keys"]
ok("the actions: " + " ".join(types), types == expected)
if clicked_again:
    # The field clicked again after the password was typed: its snapshot
    # holds nothing of the content, not even bullets as many as its
    # characters.
    element = actions[3].get("element", {}) if len(actions) > 3 else {}
    ok("the field clicked again is in the snapshot", element.get("control_type") == "EditControl")
    ok("its snapshot has no value and no text", not element.get("value") and not element.get("legacy_value")
       and "text_content" not in element.get("patterns", {}))
    ok("no run of bullets tells the length", "\u2022" * 8 not in open(sys.argv[1], encoding="utf-8").read())
# With a 1 ms bound the user name's field may not be checked in time: then
# it is kept as a secret too, and says so.
user = actions[0] if actions else {}
ok("the user name is plain text, or a secret whose field was not checked",
   user.get("text") == "maria" and "variable" not in user or
   "variable" in user and "text" not in user and user.get("field_note") == "campo não verificado: tratado como senha")
secret = actions[2] if len(actions) > 2 else {}
name = secret.get("variable", "")
ok("the password is the variable %r without text" % name, re.fullmatch(r"[A-Z][A-Z0-9_]*", name) is not None
   and "text" not in secret)
ok("everything typed into it stayed inside it: no chord, no backspace",
   not any(a["type"] == "press_keys" and a["keys"] not in (["tab"], ["enter"]) for a in actions))
ok("its binding is a secret", any(v["name"] == name and v["type"] == "secret" for v in doc.get("variables", [])))
ok("its screenshot is taken as usual", bool(secret.get("screenshot_path")))
PY
  while read -r line; do
    what="${line#* - }"
    case "$line" in ok*) check "$what" true ;; *) echo "$line"; check "$what" false ;; esac
  done < "$work/checks"
  echo "$run: field checks that failed or ran out of time: $(grep -c '^\[FIELD\]' "$work/$run.err")"
  if [ "$failures" -ne 0 ]; then echo "--- stderr of record:"; cat "$work/$run.err"; cat "$work/$run.json"; fi
}

# A capital, a # and a typo corrected inside the password.
type_with_correction() {
  xdotool type --delay 40 'Xy7#Sex'
  xdotool key BackSpace
  xdotool type --delay 40 'n9'
}

# The password-field check is bounded for users at 300 ms; on this shared
# machine the bound would make the test a race against load, so it is wide.
export OMBRIX_FIELD_CHECK_MS=10000
record_dialog wide type_with_correction 'Xy7#Sen9'

# With the bound at 1 ms the checks cannot keep up: what they cannot decide
# in time is kept as a secret, never as text.
export OMBRIX_FIELD_CHECK_MS=1
record_dialog narrow type_with_correction 'Xy7#Sen9'

# The password typed, then its field clicked again before Enter: the click's
# element snapshot is of the filled password field.
type_then_click() {
  type_with_correction
  local point
  point=$(element_center "" "password text")
  # shellcheck disable=SC2086
  xdotool mousemove $point click 1
  wait_for_line '^\[CLK\] '
}
record_dialog again type_then_click 'Xy7#Sen9'

# A German layout: AltGr (ISO_Level3_Shift) makes "@" and "€", a dead key
# with Shift and the letter after it make "è".
type_german() {
  xdotool key --delay 60 P a ISO_Level3_Shift+q w o r ISO_Level3_Shift+e dead_grave e 9
}
export OMBRIX_FIELD_CHECK_MS=10000
setxkbmap -display "$DISPLAY" de
record_dialog german type_german 'Pa@wor€è9'
setxkbmap -display "$DISPLAY" us

finish
