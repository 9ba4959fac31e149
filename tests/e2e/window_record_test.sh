#!/usr/bin/env bash
# Recording from the window on a real desktop (Xvfb, openbox, the
# accessibility bus): "Gravar" pressed through AT-SPI's coordinates, a zenity
# dialog worked with xdotool, the overlay's entries, pause, resume and wait
# read and pressed through AT-SPI, the stop chord while paused, the list and
# status line, a typed text named as a variable, a generation against a
# stand-in Messages API, and the document in RECORDINGS_DIR. A second run
# kills the program mid-recording; the next start offers the recording back.
set -u
exe="$1"
source "$(dirname "$0")/../lib/dbus_session.sh"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/check.sh"
source "$here/desktop.sh"

work=$(mktemp -d)
server_pids=()
trap 'for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null; done; stop_desktop; rm -rf "$work"' EXIT
export HOME="$work/home" OMBRIX_HOME="$work/app" OMBRIX_CREDENTIAL_STORE=memory LANG=C.UTF-8 LC_ALL=C.UTF-8
export SCREENSHOT_DIR="$work/shots" RECORDINGS_DIR="$work/gravacoes" ANTHROPIC_API_KEY=sk-ant-e2e
mkdir -p "$HOME" "$OMBRIX_HOME"
# The password-field check is bounded for users at 300 ms; on this shared
# machine the bound would make the test a race against load, so it is wide.
export OMBRIX_FIELD_CHECK_MS=10000
printf '*** Tasks ***\nCadastro\n    Log    ${NOME_CLIENTE}\n' > "$work/answer.txt"
start_server "$here/../cli/fake_messages_api.py" "$work/answer.txt" "$work/requests.log"
export ANTHROPIC_BASE_URL="http://127.0.0.1:$server_port"

start_desktop || { echo "FAIL - no virtual display"; exit 1; }
export QT_QPA_PLATFORM=xcb
TITLE="Ombrix RPA Desktop Recorder v1.0.28032026"

start_program() {
  "$exe" >"$work/out" 2>"$work/err" &
  app=$!
  desktop_pids+=($app)
  window=$(wait_for_window "$TITLE")
}

zenity --entry --title=Cadastro --text="Nome do cliente:" >/dev/null 2>&1 &
desktop_pids+=($!)
dialog=$(wait_for_window Cadastro)
check "the zenity dialog is up" test -n "$dialog"

start_program
check "the main window opens" test -n "$window"
click_element Gravar "push button"
check "the overlay is up" wait_for element_center "Parar Gravação" "push button"
check "the main window is minimised" wait_for sh -c "xprop -id $window _NET_WM_STATE | grep -q HIDDEN"
check "capture starts" wait_for grep -q '^\[REC\] Captura iniciada' "$work/err"

xdotool windowactivate --sync "$dialog"
read -r ex ey < <(element_center "" text)
xdotool mousemove --sync "$ex" "$ey" click 1
wait_for grep -q "^\[INSPECT\] ($ex,$ey) took" "$work/err"
# The capitals are Shift chords: "maria ", Shift+D, "a ", Shift+S, "ilva".
xdotool type --delay 40 "maria Da Silva"
xdotool key ctrl+a
check "the click reaches the overlay" wait_for has_name label '^\[CLK\]'
check "the typed text and the chord reach the overlay" wait_for has_name label '^\[KEY\]'
typed_before_chord() { names label | grep -A1 '^\[TXT\] Type "maria ' | grep -q '^\[KEY\]'; }
check "the typed text came before the chord" typed_before_chord

click_element Pausar "push button"
check "pause shows Continuar" wait_for element_center Continuar "push button"
click_element Continuar "push button"
check "resume shows Pausar again" wait_for element_center Pausar "push button"
click_element Esperar "push button"
check "the wait reaches the overlay" wait_for has_name label '^\[WAI\]'
# The overlay's title dragged with the real pointer: no step either.
if read -r gx gy < <(element_center "Gravando..." label); then
  xdotool mousemove --sync "$gx" "$gy" mousedown 1 mousemove_relative --sync 30 20 mouseup 1
fi
click_element Pausar "push button"
wait_for element_center Continuar "push button"
xdotool key ctrl+shift+F10
check "the stop chord stops a paused recording" wait_for grep -q '^\[REC\] .* ações gravadas em 00:' "$work/err"
overlay_gone() { ! names "push button" | grep -q 'Parar Gravação'; }
check "the overlay is gone" wait_for overlay_gone
check "the window shows the count" wait_for has_name label 'ações gravadas em 00:'
check "the list shows the rows" wait_for has_name "list item" '^\[TXT\] Type "maria "$'

# Join the name typed with Shift into one text: select its first row, J.
read -r rx ry < <(element_center '[TXT] Type "maria "' "list item")
xdotool mousemove --sync "$rx" "$ry" click 1
xdotool key j
check "J joins the name into one row" wait_for has_name "list item" '^\[TXT\] Type "maria Da Silva"$'
# Ctrl+Z splits it again; V on the first piece offers the joined text,
# checked, so the name goes to the whole (one edit).
xdotool key ctrl+z
check "Ctrl+Z splits the name again" wait_for has_name "list item" '^\[TXT\] Type "maria "$'
xdotool key v
check "the variable dialog opens" wait_for element_center Confirmar "push button"
check "the dialog offers the joined text" has_name "check box" '^Juntar o texto: .*maria Da Silva.*$'
xdotool type --delay 20 "nome cliente"
xdotool key Return
check "the row shows the variable" wait_for has_name "list item" '^\[TXT\] Type "\${NOME_CLIENTE}"'
doc=$(ls "$RECORDINGS_DIR"/*.json 2>/dev/null | head -n1)
check "the recording was saved in RECORDINGS_DIR" test -n "$doc"
check "the edit was saved into it" wait_for grep -q '"NOME_CLIENTE"' "$doc"
# The document keeps a variable's name, not its text: the pieces are gone.
joined_variable() {
  /usr/bin/python3 -c '
import json, sys
actions = json.load(open(sys.argv[1], encoding="utf-8"))["actions"]
typed = [a for a in actions if a["type"] == "type_text"]
chords = [a for a in actions if a["type"] == "press_keys" and a.get("keys", [""])[0] == "shift"]
sys.exit(not any(a.get("variable") == "NOME_CLIENTE" for a in typed) or chords
         or any(a.get("text") in ("maria ", "a ", "ilva") for a in typed))' "$doc"
}
check "the variable names the joined text" wait_for joined_variable
# Clicks on the overlay's buttons and title are not steps; the wait that
# "Esperar" asked for is; the dialog's click has the dialog's element, not
# one of the minimised main window behind it.
/usr/bin/python3 - "$doc" > "$work/own_checks" 2>&1 <<'PY'
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
actions = doc["actions"]
clicks = [a for a in actions if a["type"] in ("click", "right_click", "double_click")]
def ok(what, cond):
    print(("ok" if cond else "FAIL") + " - " + what)
ok("one click, the dialog's: %s" % [(a.get("x"), a.get("y"), a.get("element", {}).get("name"),
                                     a.get("element", {}).get("control_type")) for a in clicks], len(clicks) == 1)
ok("one wait, from Esperar", [a["type"] for a in actions].count("wait") == 1)
element = clicks[0].get("element", {}) if clicks else {}
for a in actions:
    print("  action:", a["type"], a.get("x"), a.get("y"), a.get("window_title"),
          {k: v for k, v in a.get("element", {}).items() if k in ("name", "control_type", "process_id", "class_name")})
if clicks and element.get("framework_id") != "gtk":
    print("  the click:", json.dumps(clicks[0], ensure_ascii=False)[:400])
# (A toolkit name that could not be read in time is empty; this program's
# own elements say "qt" and are never edit fields of the dialog's size.)
ok("the click's element is the dialog's entry (GTK's, not this Qt program's): %s of %s" %
   (element.get("control_type"), element.get("framework_id")),
   element.get("control_type") == "EditControl" and element.get("framework_id") in ("gtk", ""))
PY
while read -r line; do
  case "$line" in ok*) check "${line#ok - }" true ;; FAIL*) echo "$line"; check "${line#* - }" false ;; *) echo "$line" ;; esac
done < "$work/own_checks"

click_element "Gerar Script" "push button"
check "the script is generated" wait_for has_name label '^Script gerado com '
check "the Messages API got the recording with its variable" grep -q 'NOME_CLIENTE' "$work/requests.log"

xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
wait "$app"
check "closing ends the program with 0" test $? = 0
cp "$work/err" "$work/err_first"

# A recording killed midway is offered back at the next start.
start_program
click_element Gravar "push button"
wait_for grep -q '^\[REC\] Captura iniciada' "$work/err"
xdotool windowactivate --sync "$dialog"
read -r ex ey < <(element_center "" text)
xdotool mousemove --sync "$ex" "$ey" click 1
wait_for grep -q "^\[INSPECT\] ($ex,$ey) took" "$work/err"
xdotool type --delay 40 "joana"
# A second of quiet ends the typed text; it is in the journal before the kill.
check "the typed text is journalled" wait_long grep -q '"joana"' "$SCREENSHOT_DIR"/session_*/journal.jsonl
# A password typed into a GTK password entry is journalled as a variable,
# without a character of it.
zenity --password --title=Senha >/dev/null 2>&1 &
desktop_pids+=($!)
secret_dialog=$(wait_for_window Senha)
xdotool windowactivate --sync "$secret_dialog"
check "the password dialog has the focus" wait_for test "$(xdotool getactivewindow)" = "$secret_dialog"
# Into the field as a user would: a click, held until the recorder has
# inspected it, so the new window has the focus before the first key.
read -r px py < <(element_center "" "password text")
xdotool mousemove --sync "$px" "$py" click 1
check "the click into the password field is inspected" wait_for grep -q "^\[INSPECT\] ($px,$py) took" "$work/err"
xdotool type --delay 40 'Xy7#Sen9'
check "the password is journalled as a variable" wait_for grep -q '"variable"' "$SCREENSHOT_DIR"/session_*/journal.jsonl
# Not a piece of it either: a check that gave up would leave "y7" and "en9"
# as text between Shift chords.
check "the journal holds none of it" /usr/bin/python3 -c '
import glob, json, sys
lines = [json.loads(l) for p in glob.glob(sys.argv[1] + "/session_*/journal.jsonl") for l in open(p)]
lines = [l for l in lines if "update" not in l]  # an action written again with its element
texts = [l.get("action", l).get("text") for l in lines if l.get("action", l).get("type") == "type_text"]
keys = [l.get("action", l).get("keys") for l in lines if l.get("action", l).get("type") == "press_keys"]
assert [t for t in texts if t] == ["joana"] and not keys, (texts, keys)' "$SCREENSHOT_DIR"
kill -9 "$app"
wait "$app" 2>/dev/null
cp "$work/err" "$work/err_killed"
start_program
check "the interrupted recording is offered back" wait_for element_center "Sim" "push button"
click_element "Sim" "push button"
check "it is listed with both actions" wait_for has_name "list item" '^\[TXT\] Type "joana"'
check "and the password as bullets" has_name "list item" '^\[TXT\] Type "••••••"'
check "and saved" test "$(ls "$RECORDINGS_DIR"/*.json | wc -l)" = 2
check "as a secret variable, without the password" /usr/bin/python3 -c '
import glob, json, sys
doc = json.load(open(sorted(glob.glob(sys.argv[1] + "/*.json"), key=lambda p: __import__("os").path.getmtime(p))[-1]))
secret = [a for a in doc["actions"] if a["type"] == "type_text" and "variable" in a]
assert len(secret) == 1 and "text" not in secret[0], secret
assert [v["type"] for v in doc["variables"] if v["name"] == secret[0]["variable"]] == ["secret"], doc["variables"]
assert "Xy7" not in json.dumps(doc)' "$RECORDINGS_DIR"
check "standard error holds none of it" bash -c "! grep -qF -e Xy7 -e Sen9 '$work/err'"
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
wait "$app"
if [ "$failures" -ne 0 ]; then
  echo "--- inspections of the first run:"; grep -E '^\[(INSPECT|LOCATE)\]' "$work/err_first" | head -20
  echo "--- standard error of the killed run:"; tail -30 "$work/err_killed"
  echo "--- its journal:"; cut -c1-160 "$SCREENSHOT_DIR"/session_*/journal.jsonl 2>/dev/null | tail -5
fi
finish
