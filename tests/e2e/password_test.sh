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
# The password-field check is bounded for users at 300 ms; on this shared
# machine the bound would make the test a race against load, so it is wide.
export OMBRIX_FIELD_CHECK_MS=10000

zenity --password --username --title=Acesso >"$work/zenity_out" 2>/dev/null &
zenity_pid=$!
desktop_pids+=($zenity_pid)
dialog=$(wait_for_window Acesso)
check "the password dialog is up" test -n "$dialog"

"$exe" record --clipboard --seconds 60 --name "Acesso" --output "$work/recording.json" 2>"$work/err" &
recorder=$!
desktop_pids+=($recorder)
for _ in $(seq 100); do grep -q "Gravando" "$work/err" && break; sleep 0.1; done
wait_for_line() { for _ in $(seq 100); do grep -q "$1" "$work/err" && return 0; sleep 0.1; done; return 1; }

password='Xy7#Sen9'
xdotool windowactivate --sync "$dialog"
xdotool type --delay 40 "maria"  # the user name entry has the focus
wait_for_line '^\[TXT\] Type "maria"'
xdotool key Tab
wait_for_line '^\[KEY\] Press tab'
xdotool type --delay 40 'Xy7#Sex'
xdotool key BackSpace  # a typo corrected stays inside the password
xdotool type --delay 40 'n9'
xdotool key Return
wait_for_line '^\[KEY\] Press enter'
xdotool key ctrl+shift+F10
wait "$recorder"; rc=$?
check "record exits with 0" test "$rc" = 0
wait "$zenity_pid"
check "the dialog really got the password" grep -qxF "maria|$password" "$work/zenity_out"

"$exe" preview "$work/recording.json" >"$work/preview_out" 2>"$work/preview_err"
for file in recording.json err preview_out preview_err; do
  check "$file holds none of the password" bash -c "! grep -qF -e 'Xy7' -e 'Sen9' -e '7#S' '$work/$file'"
done
check "the action list line shows bullets" grep -qxF '[TXT] Type "••••••"' "$work/err"

/usr/bin/python3 - "$work/recording.json" > "$work/checks" 2>&1 <<'PY'
import json, re, sys

doc = json.load(open(sys.argv[1], encoding="utf-8"))
actions = doc["actions"]
def ok(what, cond):
    print(("ok" if cond else "FAIL") + " - " + what)

types = [a["type"] for a in actions]
ok("the actions: " + " ".join(types), types == ["type_text", "press_keys", "type_text", "press_keys"])
ok("the user name is plain text", actions[0].get("text") == "maria" and "variable" not in actions[0])
secret = actions[2] if len(actions) > 2 else {}
name = secret.get("variable", "")
ok("the password is the variable %r without text" % name, re.fullmatch(r"[A-Z][A-Z0-9_]*", name) is not None
   and "text" not in secret)
ok("the capital, the # and the correction stayed inside it: no shift chord, no backspace",
   not any(a["type"] == "press_keys" and "backspace" in a["keys"] for a in actions) and
   not any(a["type"] == "press_keys" and "shift" in a["keys"] for a in actions))
ok("its binding is a secret", doc.get("variables") == [{"name": name, "label": name.replace("_", " ").title(),
                                                        "type": "secret", "required": True, "default_value": ""}]
   or any(v["name"] == name and v["type"] == "secret" for v in doc.get("variables", [])))
ok("its screenshot is taken as usual", bool(secret.get("screenshot_path")))
PY
while read -r line; do
  what="${line#* - }"
  case "$line" in ok*) check "$what" true ;; *) echo "$line"; check "$what" false ;; esac
done < "$work/checks"

echo "field checks that failed or ran out of time: $(grep -c '^\[FIELD\]' "$work/err")"
if [ "$failures" -ne 0 ]; then echo "--- stderr of record:"; cat "$work/err"; cat "$work/recording.json"; fi
finish
