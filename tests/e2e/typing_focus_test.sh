#!/usr/bin/env bash
# Typing whose field changes under it, during real recordings under Xvfb,
# openbox and AT-SPI, typed with xdotool:
#  - a form whose branch-code field passes the focus to the password field
#    once it holds four digits, typed in one go: the code is text, no piece
#    of the password is anywhere;
#  - a password dialog whose window names another process: a secret;
#  - a password followed at once by a click on another field, 50 times: a
#    secret every time.
set -u
exe="$1"
source "$(dirname "$0")/../lib/dbus_session.sh"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/check.sh"
source "$here/desktop.sh"

desktop_workspace
# The field checks' bound is for users; on this shared machine it is wide,
# so that what is tested is where each key goes, not the machine's speed.
export OMBRIX_FIELD_CHECK_MS=10000

wait_for_line() { for _ in $(seq 300); do grep -q "$1" "$work/err" && return 0; sleep 0.1; done; return 1; }

# `no_piece_of RUN PASSWORD` checks that no four characters of the password
# are in the run's document, standard error or preview.
no_piece_of() {
  local run=$1 password=$2 pieces=() i file
  for ((i = 0; i + 4 <= ${#password}; i++)); do pieces+=(-e "${password:i:4}"); done
  for file in json err preview; do
    check "$run: $file holds no piece of the password" bash -c '! grep -qF "$@" "$0"' "$work/$run.$file" "${pieces[@]}"
  done
}

start_recording() {
  "$exe" record --seconds 300 --name "Banco" --output "$work/$1.json" 2>"$work/err" &
  recorder=$!
  desktop_pids+=($recorder)
  wait_for_line "Gravando"
}

stop_recording() {
  xdotool key ctrl+shift+F10
  wait "$recorder"
  local rc=$?
  check "$1: record exits with 0" test "$rc" = 0
  cp "$work/err" "$work/$1.err"
  "$exe" preview "$work/$1.json" >"$work/$1.preview" 2>&1
}

# `judge RUN PYTHON` runs checks written in Python over the run's document
# (`actions`, `ok(what, condition)`).
judge() {
  /usr/bin/python3 - "$work/$1.json" "$1" "$2" >"$work/checks" 2>&1 <<'PY'
import json, sys
actions = json.load(open(sys.argv[1], encoding="utf-8"))["actions"]
run = sys.argv[2]
def ok(what, cond):
    print(("ok" if cond else "FAIL") + " - " + run + ": " + what)
def secret(a):
    return a["type"] == "type_text" and "variable" in a and "text" not in a
exec(sys.argv[3])
PY
  local line
  while read -r line; do
    case "$line" in ok*) check "${line#* - }" true ;; FAIL*) check "${line#* - }" false ;; *) echo "$line" ;; esac
  done <"$work/checks"
}

# 1. The branch code that passes the focus on.
form_run() {
  local run=$1 password=$2
  /usr/bin/python3 "$here/branch_form.py" "Banco $run" >"$work/$run.form" 2>/dev/null &
  local form=$!
  desktop_pids+=($form)
  local window
  window=$(wait_for_window "Banco $run")
  check "$run: the form is up" test -n "$window"
  start_recording "$run"
  xdotool windowactivate --sync "$window"
  xdotool type --delay 40 "maria"
  xdotool key Tab
  wait_for_line '^\[KEY\] Press tab'
  xdotool type --delay 20 "0042$password"
  xdotool key Return
  wait_for_line '^\[KEY\] Press enter'
  stop_recording "$run"
  wait "$form"
  check "$run: the form got everything" grep -qxF "maria|0042|$password" "$work/$run.form"
  no_piece_of "$run" "$password"
  # Where the focus could not be confirmed in time (a loaded machine), the
  # keys it left in doubt went to the secret side, as they must, and the
  # recording said so: the branch code in clear is then a beginning of it.
  local late=0
  grep -q '^\[FIELD\] .*o foco não se confirmou a tempo' "$work/$run.err" && late=1
  judge "$run" "late = $late"'
texts = [a.get("text") for a in actions if a["type"] == "type_text" and "text" in a]
ok("the typed texts are the user and the branch code: %r%s" % (texts, " (focus late)" if late else ""),
   texts == ["maria", "0042"] or (late and texts[:1] == ["maria"] and len(texts) <= 2 and "0042".startswith("".join(texts[1:]))))
ok("then the password is a secret", [a["type"] for a in actions][-2:] == ["type_text", "press_keys"]
   and secret(actions[-2]))
ok("no key names a character of it", all(a["keys"] in (["tab"], ["enter"]) for a in actions if a["type"] == "press_keys"))
'
  if [ "$failures" -ne 0 ]; then cat "$work/$run.err" "$work/$run.json"; fi
}
form_run lower 'qwerty91'
form_run capital 'Qwerty91'  # Shift right after the move

# 2. A dialog whose window names another process than the application's.
zenity --password --title=Cofre >"$work/other.zenity" 2>/dev/null &
zenity_pid=$!
desktop_pids+=($zenity_pid)
dialog=$(wait_for_window Cofre)
check "other: the dialog is up" test -n "$dialog"
xprop -id "$dialog" -f _NET_WM_PID 32c -set _NET_WM_PID 4194000
start_recording other
xdotool windowactivate --sync "$dialog"
xdotool type --delay 40 'Xz9#k2024w'
xdotool key Return
wait_for_line '^\[KEY\] Press enter'
stop_recording other
wait "$zenity_pid"
check "other: the dialog got the password" grep -qxF 'Xz9#k2024w' "$work/other.zenity"
no_piece_of other 'Xz9#k2024w'
judge other '
ok("the password is a secret marked unverified", len(actions) >= 1 and secret(actions[0])
   and actions[0].get("field_note") == "campo não verificado: tratado como senha")
'

# 3. A password, then at once a click on the user field, 50 times.
/usr/bin/python3 "$here/branch_form.py" "Banco clicks" >/dev/null 2>&1 &
desktop_pids+=($!)
window=$(wait_for_window "Banco clicks")
xdotool windowactivate --sync "$window"
read -r px py < <(element_center Senha "password text")
read -r ux uy < <(element_center "Usuário" text)
check "clicks: the fields are found" test -n "$px" -a -n "$ux"
start_recording clicks
for i in $(seq 50); do
  # The server takes the moves, clicks and keys in order: no wait between them.
  xdotool mousemove "$px" "$py" click 1 type --delay 12 "Pw${i}segredo" mousemove "$ux" "$uy" click 1
done
xdotool key ctrl+shift+F10
wait "$recorder"
check "clicks: record exits with 0" test "$?" = 0
cp "$work/err" "$work/clicks.err"
"$exe" preview "$work/clicks.json" >"$work/clicks.preview" 2>&1
no_piece_of clicks 'segredo'
# Every typing recorded is a secret, and none of the 50 passwords is
# anywhere in clear (above). On a loaded machine a click whose window cannot
# be told is not recorded (when in doubt, the recorder keeps out): the
# passwords on both sides of it are then one secret, so the count of
# secrets may be below 50; it is printed, not bet on.
judge clicks '
typed = [a for a in actions if a["type"] == "type_text"]
print("  %d secrets recorded for 50 passwords typed" % len(typed))
ok("typing was recorded", len(typed) >= 1)
ok("every piece of it a secret: %d of %d" % (sum(map(secret, typed)), len(typed)), all(map(secret, typed)))
'
echo "clicks: field checks that failed or ran out of time: $(grep -c '^\[FIELD\]' "$work/clicks.err")"

finish
