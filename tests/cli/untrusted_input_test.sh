#!/usr/bin/env bash
# What other parties hand the program is data, run with the real binary:
# sign-in addresses from a hostile platform, a .env someone else could have
# planted, huge files and endless answers, line breaks in peers' texts and
# secrets that would add headers of their own.
set -u
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../lib/check.sh"
use_workspace
unset ANTHROPIC_API_KEY PLATFORM_API_URL PLATFORM_JWT_TOKEN PLATFORM_AUTH_EMAIL BROWSER ANTHROPIC_BASE_URL

# `measured OUT ERR CMD...` runs CMD and prints "rc peak-KiB" (the largest
# resident size of the command's processes). A sanitizer build keeps freed
# memory in quarantine (256 MB by default), which would be counted as ours:
# it is kept small for these runs.
measured() {
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=1" \
  /usr/bin/python3 -c '
import resource, subprocess, sys
with open(sys.argv[1], "wb") as out, open(sys.argv[2], "wb") as err:
    rc = subprocess.run(sys.argv[3:], stdout=out, stderr=err).returncode
print(rc, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
}
b64url() { printf '%s' "$1" | base64 -w0 | tr '+/' '-_' | tr -d '='; }

start_server "$here/fake_platform.py" "eyJhbGciOiJIUzI1NiJ9.e30.sig" "$work/uploads.log"
platform="http://127.0.0.1:$server_port"
: > "$work/uploads.log"

# 1. Only an absolute https address (or http to this machine) reaches the
# browser command; the stand-in browser logs every argument it gets.
printf '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done >> "%s"\n' "$work/browser.log" > "$work/browser.sh"
chmod +x "$work/browser.sh"
: > "$work/browser.log"
for hostile in "--gpu-launcher=touch $work/pwned" "file:///etc/passwd" "javascript:alert(1)" \
               '\\servidor\partilha\x.exe' "/relativo/entrar" "http://outro.example/entrar" \
               "https://login.example/a b" "ms-settings:"; do
  out=$(BROWSER="$work/browser.sh" "$exe" login --platform "$platform/login-url-is/$(b64url "$hostile")" 2>&1); rc=$?
  check "loginUrl '$hostile' is refused" test "$rc:$(echo "$out" | tail -n1)" = \
    "1:Erro: a plataforma devolveu um endereço de autenticação inválido"
done
check "the browser command was never run" test ! -s "$work/browser.log"
check "nothing was run through it" test ! -e "$work/pwned"

# 2. A .env that others can change is not read; a good one sets only the
# program's own names.
mkdir -p "$work/bin"
printf 'ANTHROPIC_BASE_URL=http://127.0.0.1:9\nCLAUDE_MODEL=modelo-plantado\n' > "$OMBRIX_HOME/.env"
chmod 666 "$OMBRIX_HOME/.env"
out=$("$exe" settings 2>&1); rc=$?
check "a .env others can write is not used, and that is said" \
  bash -c "echo '$out' | grep -q '^Aviso: o arquivo .env não é usado: outros usuários podem alterá-lo' && ! echo '$out' | grep -q modelo-plantado"
if [ "$(id -u)" = 0 ]; then
  chmod 600 "$OMBRIX_HOME/.env"
  chown 65534 "$OMBRIX_HOME/.env"
  out=$("$exe" settings 2>&1)
  check "a .env of another user is not used" \
    bash -c "echo '$out' | grep -q 'pertence a outro usuário' && ! echo '$out' | grep -q modelo-plantado"
  chown 0 "$OMBRIX_HOME/.env"
fi
# A .env reached through a link, or in a folder others can write, is not
# read either: another account could have put it there.
chmod 600 "$OMBRIX_HOME/.env"
mv "$OMBRIX_HOME/.env" "$work/planted.env"
ln -s "$work/planted.env" "$OMBRIX_HOME/.env"
out=$("$exe" settings 2>&1)
check "a .env that is a link is not used, and that is said" \
  bash -c "echo '$out' | grep -q '^Aviso: o arquivo .env não é usado: é um link' && ! echo '$out' | grep -q modelo-plantado"
rm "$OMBRIX_HOME/.env"
mv "$work/planted.env" "$OMBRIX_HOME/.env"
chmod 777 "$OMBRIX_HOME"
out=$("$exe" settings 2>&1)
check "a .env in a folder others can write is not used, and that is said" \
  bash -c "echo '$out' | grep -q '^Aviso: o arquivo .env não é usado: a pasta que o contém não é confiável' && ! echo '$out' | grep -q modelo-plantado"
chmod 700 "$OMBRIX_HOME"
printf 'CLAUDE_MODEL=modelo-proprio\nBROWSER=%s\nPYTHONPATH=/plantado\nROBOT_OPTIONS=--plantado\nANTHROPIC_API_KEY=sk-ant-no-browser\nPLATFORM_JWT_TOKEN=jwt-no-browser\n' \
  "$work/browser.sh" > "$OMBRIX_HOME/.env"
chmod 600 "$OMBRIX_HOME/.env"
out=$("$exe" settings 2>&1)
check "the user's own .env is used" bash -c "echo '$out' | grep -q modelo-proprio"
# The sign-in's browser is the .env's BROWSER; the environment it runs in
# shows which lines became variables, and that it sees none of the settings
# (the API key and the token above all).
printf '#!/bin/sh\nenv > "%s"\n' "$work/browser_env" > "$work/browser.sh"
"$exe" login --platform "$platform" >/dev/null 2>&1 &
login=$!
for _ in $(seq 100); do [ -s "$work/browser_env" ] && break; sleep 0.1; done
kill "$login" 2>/dev/null
check "BROWSER from .env is used, foreign lines do not become variables" \
  bash -c "test -s '$work/browser_env' && ! grep -q -e '^PYTHONPATH=/plantado' -e '^ROBOT_OPTIONS=' '$work/browser_env'"
check "the browser sees no setting and no secret" \
  bash -c "! grep -q -e '^BROWSER=' -e '^CLAUDE_MODEL=' -e 'sk-ant-no-browser' -e 'jwt-no-browser' '$work/browser_env'"
check "and they stay in the file" grep -q '^ROBOT_OPTIONS=--plantado' "$OMBRIX_HOME/.env"
rm -f "$OMBRIX_HOME/.env"

# 3. Sizes: a 1.5 GB file named as a screenshot and endless answers leave
# the memory alone.
printf 'Here:\n```robot\n*** Tasks ***\nT\n    Log    ok\n```\n' > "$work/answer.txt"
start_server "$here/fake_messages_api.py" "$work/answer.txt" "$work/requests.log"
api_port=$server_port
truncate -s 1500M "$work/huge.jpg"
printf '\377\330\377\340' | dd of="$work/huge.jpg" conv=notrunc status=none
printf '{"name": "R", "actions": [{"type": "click", "timestamp": 1.0, "x": 1, "y": 1, "screenshot_path": "%s"}]}' \
  "$work/huge.jpg" > "$work/rec.json"
read -r rc peak < <(ANTHROPIC_API_KEY=k ANTHROPIC_BASE_URL="http://127.0.0.1:$api_port" \
  measured "$work/out" "$work/err" "$exe" generate "$work/rec.json" --no-repair)
check "a 1.5 GB screenshot is left out of the request (rc $rc, peak $((peak / 1024)) MiB)" \
  test "$rc" = 0 -a "$peak" -lt 307200
start_server "$here/fake_messages_api.py" "$work/answer.txt" "$work/requests2.log" endless
read -r rc peak < <(ANTHROPIC_API_KEY=k ANTHROPIC_BASE_URL="http://127.0.0.1:$server_port" \
  measured "$work/out" "$work/err" "$exe" generate "$work/rec.json" --no-repair)
check "an endless answer of the API is cut off (peak $((peak / 1024)) MiB): $(tail -n1 "$work/err")" \
  test "$rc:$(tail -n1 "$work/err")" = "1:Resposta inválida da API Anthropic: a resposta passa de 16 MiB." -a "$peak" -lt 307200
read -r rc peak < <(measured "$work/out" "$work/err" "$exe" login --platform "$platform/endless")
check "an endless login-URL answer is cut off (peak $((peak / 1024)) MiB): $(tail -n1 "$work/err")" \
  test "$rc:$(tail -n1 "$work/err")" = "1:Erro: a resposta passa de 16 MiB" -a "$peak" -lt 307200

# 5. Line breaks in the platform's words are escaped, not printed.
cp "$here/../fixtures/scripts/valid.robot" "$work/script.robot"
out=$(PLATFORM_JWT_TOKEN=jwt-x PLATFORM_API_URL="$platform/error-lines" "$exe" upload "$work/script.robot" 2>&1); rc=$?
check "an error body with line breaks is one line" test "$rc:$out" = '1:Erro ao enviar para a plataforma:
HTTP 500: primeira linha\r\nX-Forjada: sim\nsegunda'

# 6. Secrets with line breaks never reach a header.
: > "$work/uploads.log"
out=$(PLATFORM_JWT_TOKEN=$'abc\r\nX-Injected: yes' PLATFORM_API_URL="$platform" "$exe" upload "$work/script.robot" 2>&1)
rc=$?
check "a token with CR LF is refused" test "$rc:$(echo "$out" | tail -n1)" = \
  "1:o token da plataforma contém espaços, quebras de linha ou caracteres fora do ASCII; entre novamente nas Configurações"
check "and nothing was sent" test ! -s "$work/uploads.log"
: > "$work/requests.log"
ANTHROPIC_API_KEY=$'k\r\nX-Injected: yes' ANTHROPIC_BASE_URL="http://127.0.0.1:$api_port" \
  "$exe" generate "$work/rec.json" --no-repair >/dev/null 2>"$work/err"; rc=$?
check "an API key with CR LF is refused" test "$rc:$(tail -n1 "$work/err")" = \
  "1:Chave da API Anthropic inválida: contém espaços, quebras de linha ou caracteres fora do ASCII. Verifique nas Configurações."
check "and nothing was sent" test ! -s "$work/requests.log"

# Files a document names, or that are named as a document or a script, are
# judged by what was opened: a FIFO, a device and a socket are refused at
# once, and a screenshot path that another process keeps swapping with a
# FIFO never holds preview.
mkdir -p "$work/swap"
/usr/bin/python3 -c 'import socket, sys; s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1])' "$work/swap/socket.json"
mkfifo "$work/swap/fifo.json"
for input in "$work/swap/fifo.json" /dev/zero "$work/swap/socket.json"; do
  out=$(timeout 10 "$exe" preview "$input" 2>&1); rc=$?
  check "preview refuses $(basename "$input") as a document at once" test "$rc:$out" = \
    "2:Não foi possível ler $input: não é um arquivo comum"
  out=$(timeout 10 "$exe" check "$input" 2>&1); rc=$?
  check "check refuses $(basename "$input") as a script at once" test "$rc:$out" = \
    "2:Não foi possível ler $input: não é um arquivo comum"
done
/usr/bin/python3 -c 'import base64, sys; open(sys.argv[1], "wb").write(base64.b64decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=="))' "$work/swap/real.png"
printf '{"name": "Troca", "actions": [{"type": "click", "x": 1, "y": 1, "screenshot_path": "%s"}]}' \
  "$work/swap/shot.png" > "$work/swap/rec.json"
cp "$work/swap/real.png" "$work/swap/shot.png"
mkfifo "$work/swap/other"
# Another process exchanges the two names as fast as it can
# (renameat2 RENAME_EXCHANGE: both names exist at every moment).
/usr/bin/python3 -c '
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
a, b = os.fsencode(sys.argv[1]), os.fsencode(sys.argv[2])
while os.path.exists(sys.argv[2]):
    libc.renameat2(-100, a, -100, b, 2)
' "$work/swap/shot.png" "$work/swap/other" &
swapper=$!
hung=0
for _ in $(seq 20); do
  timeout 10 "$exe" preview "$work/swap/rec.json" --request >/dev/null 2>&1
  [ $? = 124 ] && hung=$((hung + 1))
done
kill "$swapper" 2>/dev/null; wait "$swapper" 2>/dev/null
rm -f "$work/swap/other"
check "20 previews while the screenshot is swapped with a FIFO: none hangs ($hung did)" test "$hung" = 0

finish
