#!/usr/bin/env bash
# The window on a real desktop: `ombrix-recorder` without a command opens the
# main window, which the window manager reports as the active window, which
# AT-SPI sees with its controls, and which ends the program with status 0
# when it is closed. Without a desktop the program says so in one line.
set -u
exe="$1"
source "$(dirname "$0")/../lib/dbus_session.sh"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/check.sh"
source "$here/desktop.sh"

work=$(mktemp -d)
trap 'stop_desktop; rm -rf "$work"' EXIT
export HOME="$work/home" OMBRIX_HOME="$work/app" OMBRIX_CREDENTIAL_STORE=memory LANG=C.UTF-8 LC_ALL=C.UTF-8
mkdir -p "$HOME" "$OMBRIX_HOME"

(unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; "$exe" >"$work/out" 2>"$work/err"; echo $? >"$work/rc")
check "without a desktop: exit 2" test "$(cat "$work/rc")" = 2
check "without a desktop: one line on standard error" test "$(wc -l <"$work/err")" = 1
check "without a desktop: it says why" grep -q "nenhuma tela disponível" "$work/err"

start_desktop || { echo "FAIL - no virtual display"; exit 1; }
export QT_QPA_PLATFORM=xcb
"$exe" >"$work/out" 2>"$work/err" &
app=$!
desktop_pids+=($app)
id=$(wait_for_window "Ombrix RPA Desktop Recorder v1.0.28032026")
check "the main window opens with its title" test -n "$id"
active=$(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //')
check "the window manager names it the active window" test "$((active))" = "$((id))"
check "its buttons are seen through AT-SPI" test -n "$(element_center "Gerar Script" "push button")"
check "the icon is installed beside the program" test -f "$(dirname "$exe")/assets/icon.ico"

# A document from another tool, opened, edited from the keyboard and the
# edit taken back: the file follows, and keeps what the program does not know.
cat >"$work/outra.json" <<'JSON'
{"versao_ferramenta": "9.1", "name": "Outra ferramenta", "actions": [
  {"type": "type_text", "timestamp": 1.0, "text": "um", "origem": "macro"},
  {"type": "type_text", "timestamp": 2.0, "text": "dois"},
  {"type": "type_text", "timestamp": 3.0, "text": "tres"}], "variables": []}
JSON
doc_state() {
  /usr/bin/python3 - "$work/outra.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
print(d.get("versao_ferramenta"), d["actions"][0].get("origem"),
      ",".join(a["text"] if "text" in a else "$" + a["variable"] for a in d["actions"]))
PY
}
click_element "Abrir gravação" "push button"
chooser=$(wait_for_window "Abrir Gravação")
check "the open chooser comes up" test -n "$chooser"
xdotool windowactivate --sync "$chooser" type --delay 20 "$work/outra.json"
xdotool key Return
check "the document is listed" wait_for has_name label '^Acoes Gravadas (3)$'
# The first row gets the focus from a click on it; Down and Delete.
check "its rows are seen through AT-SPI" wait_for has_name "list item" '^\[TXT\] Type "um"$'
click_element '[TXT] Type "um"' "list item"
xdotool key Down Delete
check "Delete removes the second row" wait_for has_name label '^Acoes Gravadas (2)$'
file_is() { [ "$(doc_state)" = "$1" ]; }
check "and the file loses only that action" wait_for file_is "9.1 macro um,tres"
xdotool key ctrl+z
check "Ctrl+Z brings it back" wait_for has_name label '^Acoes Gravadas (3)$'
check "the status line says what was undone" wait_for has_name label '^Desfeito: remoção da ação 2$'
check "and the file has it again" test "$(doc_state)" = "9.1 macro um,dois,tres"
# S makes the focused row's text a password; the row's "Senha" button, clicked
# with the pointer, the next one.
click_element '[TXT] Type "dois"' "list item"
xdotool key s
check "S makes the second row a password" wait_for has_name label '^Ação 2 marcada como senha: [$][{]SENHA[}]$'
check "and the file keeps no trace of its text" wait_for file_is '9.1 macro um,$SENHA,tres'
read -r sx sy < <(element_center '[TXT] Type "tres"' "list item" --from-top-right 75 23)
xdotool mousemove "$sx" "$sy" click 1
check "the Senha button makes the third one a password" wait_for file_is '9.1 macro um,$SENHA,$SENHA_2'
xdotool key ctrl+z
check "Ctrl+Z gives its text back" wait_for file_is '9.1 macro um,$SENHA,tres'
# A screen reader finds the row's buttons as named actions, and does them.
row_actions() { /usr/bin/python3 "$here/atspi_actions.py" "$@"; }
tres_actions=$(row_actions list '[TXT] Type "tres"' "list item" | paste -sd,)
check "a row's buttons are actions a screen reader can name ($tres_actions)" \
  grep -q '^Excluir,Variável,Marcar como senha' <<<"$tres_actions"
row_actions do '[TXT] Type "tres"' "list item" "Marcar como senha"
check "and do: Marcar como senha" wait_for file_is '9.1 macro um,$SENHA,$SENHA_2'
xdotool key ctrl+z
check "Ctrl+Z undoes it" wait_for file_is '9.1 macro um,$SENHA,tres'
# Only where the keyboard is reports the focus: a row while the list has
# it, no row once Tab has left the list.
click_element '[TXT] Type "tres"' "list item"
some_row_focused() { [ -n "$(row_actions focused "list item")" ]; }
check "the clicked row says it has the focus" wait_for some_row_focused
xdotool key Tab
no_row_focused() { [ -z "$(row_actions focused "list item")" ]; }
check "after Tab no row says it has the focus" wait_for no_row_focused
# After a delete the keyboard stays where it was: Delete, Down, Delete
# removes the first row and then the last, never the one in between.
click_element '[TXT] Type "um"' "list item"
xdotool key Delete
check "the status line names what was removed" wait_for has_name label '^Ação 1 removida: Type "um"$'
check "and the file loses it" wait_for file_is '9.1 None $SENHA,tres'
xdotool key Down Delete
check "Down then goes on from the row the user was on" wait_for file_is '9.1 None $SENHA'

# Alt+F4: the window manager asks the window to close (WM_DELETE_WINDOW).
xdotool windowactivate --sync "$id" key --clearmodifiers alt+F4
rc=""
# Returns when the program has ended (or after 10 s, when it has not).
timeout 10 tail --pid="$app" -f /dev/null
if ! kill -0 "$app" 2>/dev/null; then wait "$app"; rc=$?; fi
check "closing the window ends the program with status 0" test "$rc" = 0
finish
