#!/usr/bin/env bash
# The Windows check. Builds the whole program for Windows with MinGW-w64
# (the libraries from scripts/windows-deps.sh, Qt from ../shared/qt6-mingw),
# packs dist/ombrix-recorder-windows-x64.zip, unpacks it into a fresh folder
# and, under Wine on a private virtual display in a fresh prefix:
#   - runs the portable unit tests and the Windows backend's check;
#   - saves settings with the command line (the Windows credential store and
#     .env in the per-user folder);
#   - opens the window from the unpacked folder and looks at it;
#   - records from it: "Gravar", a small Win32 form clicked and typed into,
#     the overlay's pause, resume and wait, the stop chord, the document in
#     RECORDINGS_DIR;
#   - generates a script from that document against a stand-in Messages API.
# Prints "ok - ..." or "FAIL - ..." per check; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/lib/packages.sh
ensure_packages g++-mingw-w64-x86-64-posix wine wine64 xvfb fonts-wine qt6-base-dev-tools

started=$SECONDS
bash scripts/windows-deps.sh
deps=${OMBRIX_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/ombrix/windows-deps}
qt=$(realpath "${OMBRIX_QT_MINGW:-../shared/qt6-mingw}")
roots="$deps/prefix;$qt"
# -O2: at -O3 GCC 12 warns falsely (-Wrestrict) inside std::string's copy.
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DOMBRIX_MINGW_ROOTS="$roots" -DCMAKE_PREFIX_PATH="$roots" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DOMBRIX_BUILD_BENCH=OFF -DOMBRIX_WERROR=ON
cmake --build build/windows
OMBRIX_QT_MINGW="$qt" bash scripts/package-windows.sh build/windows
echo "windows build and package: $((SECONDS - started)) s"

work=$(mktemp -d)
xvfb_pid=""
pids=()
app="$work/unpacked/ombrix-recorder-windows-x64"
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -d "$app" ] && { chattr -i "$app" 2>/dev/null || true; chmod u+w "$app"; }
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
check() { # check WHAT COMMAND...: runs COMMAND, prints ok or FAIL
  local what=$1
  shift
  if "$@"; then echo "ok - $what"; else echo "FAIL - $what"; failed=1; fi
}
# wait_for SECONDS COMMAND...: until COMMAND succeeds
wait_for() {
  local until=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -ge "$until" ] && return 1
    sleep 0.2
  done
}

Xvfb -displayfd 9 -screen 0 1920x1080x24 -nolisten tcp 9>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")" WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
timeout 60 wineboot --init >/dev/null 2>&1 || true
# Windows' default dialog font is Tahoma under Wine; Debian's Wine does not
# load its own copy from fonts-wine, so it goes where Windows keeps fonts.
cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
winpath() { winepath -w "$1" 2>/dev/null; }

# The package as a user gets it, unpacked into a fresh folder. The check
# programs run from a copy of it, beside the same DLLs.
python3 -m zipfile -e dist/ombrix-recorder-windows-x64.zip "$work/unpacked"
cp -r "$app" "$work/tools"
cp build/windows/tests/ombrix_portable_tests.exe build/windows/tests/win32/*.exe "$work/tools/"
tools="$work/tools"

echo "== portable unit tests under Wine"
(cd "$tools" && timeout 300 wine ombrix_portable_tests.exe) 2>&1 | tr -d '\r' >"$work/unit.log" || true
sed -n 's/^\[       OK \] \(.*\) ([0-9]* ms)$/ok - \1 (under Wine)/p; s/^\[  FAILED  \] \(.*\) ([0-9]* ms)$/FAIL - \1 (under Wine)/p' \
  "$work/unit.log"
grep '^\[  PASSED  \]' "$work/unit.log" || { tail -n 20 "$work/unit.log"; echo "FAIL - the portable unit tests"; failed=1; }

echo "== the Windows backend under Wine"
(cd "$tools" && timeout 120 wine ombrix_win_check.exe) || failed=1

# Installed like a program in C:\Program Files: the user cannot write into
# its folder, so the settings go to the per-user folder.
chattr +i "$app" 2>/dev/null || chmod a-w "$app"
if touch "$app/.probe" 2>/dev/null; then
  rm -f "$app/.probe"
  echo "FAIL - the unpacked folder could not be made read-only"
  failed=1
fi
appdata=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
settings_dir="$appdata/OmbrixRecorder"
export RECORDINGS_DIR SCREENSHOT_DIR
RECORDINGS_DIR=$(winpath "$work/gravacoes") SCREENSHOT_DIR=$(winpath "$work/capturas")
unset ANTHROPIC_API_KEY CLAUDE_MODEL

echo "== settings from the command line"
cli() { (cd "$work" && timeout 60 wine "$app/ombrix-recorder-cli.exe" "$@"); }
check "the API key is saved from standard input" \
  bash -c "printf 'sk-ant-wine-secret\n' | (cd '$work' && timeout 60 wine '$app/ombrix-recorder-cli.exe' settings set ANTHROPIC_API_KEY -)"
check "the model is saved" cli settings set CLAUDE_MODEL claude-wine
reported=$(cli settings 2>&1 >/dev/null | sed -n 's/^Arquivo de configurações: //p' | tr -d '\r')
echo "  settings file: $reported"
check ".env is in the per-user folder %APPDATA%\\OmbrixRecorder" \
  bash -c "test '$(winepath -u "$reported" 2>/dev/null)' -ef '$settings_dir/.env' &&
           tr -d '\r' <'$settings_dir/.env' | grep -qx CLAUDE_MODEL=claude-wine"
check "no secret is in .env" bash -c "! grep -q sk-ant '$settings_dir/.env'"
(cd "$tools" && timeout 60 wine ombrix_win_drive.exe credential OmbrixRecorder/ANTHROPIC_API_KEY sk-ant-wine-secret) ||
  failed=1

echo "== the window, from the unpacked folder"
(cd "$work" && exec wine "$app/ombrix-recorder.exe") >"$work/out" 2>"$work/err" &
pids+=($!)
title="Ombrix RPA Desktop Recorder v"
(cd "$tools" && timeout 120 wine ombrix_win_drive.exe window "$title" "$(winpath "$work/window.png")") || failed=1
[ -f "$work/window.png" ] && cp "$work/window.png" build/windows/windows-main-window.png
check "Qt's Portuguese texts are found" bash -c "! grep -q \"Portuguese texts were not found\" '$work/err'"

echo "== recording from the window"
(cd "$tools" && timeout 60 wine ombrix_win_drive.exe press-record "$title") || failed=1
check "capture starts" wait_for 60 grep -q '^\[REC\] Captura iniciada' "$work/err"
(cd "$tools" && timeout 150 wine ombrix_win_drive.exe fill-form maria "$(winpath "$work/done")") &
form=$!
pids+=($form)
check "the stop chord ends the recording" wait_for 90 grep -q '^\[REC\] .* ações gravadas em 00:' "$work/err"
touch "$work/done"
wait "$form" || failed=1
grep -E '^\[(REC|INSPECT|FIELD)\]' "$work/err" | sed 's/^/  /' || true
doc=$(find "$work/gravacoes" -name '*.json' 2>/dev/null | head -n1)
check "the recording is saved in RECORDINGS_DIR" test -n "$doc"
if [ -n "$doc" ]; then
  /usr/bin/python3 - "$doc" >"$work/doc_checks" <<'PY' || true
import json, os, sys
actions = json.load(open(sys.argv[1], encoding="utf-8"))["actions"]
def ok(what, cond):
    print(("ok" if cond else "FAIL") + " - " + what)
def unix(path):  # Z:\tmp\... is /tmp/... under Wine
    return path[2:].replace("\\", "/") if path[:2].upper() == "Z:" else path
for a in actions:
    print("  action:", a["type"], a.get("x"), a.get("y"), a.get("window_title"), a.get("variable", ""),
          "element" if "element" in a else "no element")
clicks = [a for a in actions if a["type"] == "click"]
typed = [a for a in actions if a["type"] == "type_text"]
ok("two clicks on the form, in its window; none while paused, none on the overlay: %d" % len(clicks),
   len(clicks) == 2 and all(a.get("window_title") == "Cadastro" for a in clicks))
ok("one wait, from \"Esperar\"", [a["type"] for a in actions].count("wait") == 1)
ok("each click has its screenshot", clicks and all(os.path.getsize(unix(a["screenshot_path"])) > 1000 for a in clicks))
# Without UI Automation no field can be checked for a password: the typed
# text is kept as a secret, never in the clear.
ok("the typed text is recorded as a secret (its field cannot be checked here)",
   len(typed) == 1 and typed[0].get("variable") and "maria" not in json.dumps(actions))
if not any("element" in a for a in clicks):
    print("  not available under this Wine: UI Automation, so the clicks carry no element")
PY
  cat "$work/doc_checks"
  grep -q '^FAIL' "$work/doc_checks" && failed=1
fi

echo "== generating from that recording"
printf 'Aqui está:\n```robot\n*** Settings ***\nDocumentation    Cadastro\n*** Tasks ***\nCadastro\n    Log    ok\n```\n' \
  >"$work/answer.txt"
/usr/bin/python3 tests/cli/fake_messages_api.py "$work/answer.txt" "$work/requests.log" >"$work/port" &
pids+=($!)
wait_for 10 test -s "$work/port" || true
if [ -n "$doc" ]; then
  ANTHROPIC_BASE_URL="http://127.0.0.1:$(cat "$work/port")" \
    cli generate "$(winpath "$doc")" --output "$(winpath "$work/gerado.robot")" 2>"$work/generate.err" || true
  check "generate writes the script" grep -q '^\*\*\* Tasks \*\*\*' "$work/gerado.robot"
  check "the request carries the saved model and the screenshots" /usr/bin/python3 -c "
import json, sys
r = json.loads(open('$work/requests.log').readline())
images = [c for c in r['messages'][0]['content'] if c['type'] == 'image']
sys.exit(0 if r['model'] == 'claude-wine' and len(images) >= 2 else 1)"
  check "the key stays out of the messages" bash -c "! grep -q sk-ant-wine-secret '$work/generate.err' '$work/err'"
fi

echo "windows checks: $((SECONDS - started)) s in all"
exit "$failed"
