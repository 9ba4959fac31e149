#!/usr/bin/env bash
# login and upload run as a user would, against a stand-in platform and a
# browser that follows the sign-in redirects.
set -u
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../lib/check.sh"
use_workspace
unset PLATFORM_API_URL PLATFORM_JWT_TOKEN PLATFORM_AUTH_EMAIL

payload=$(printf '{"email":"ana@exemplo.com.br"}' | base64 | tr '+/' '-_' | tr -d '=\n')
token="eyJhbGciOiJIUzI1NiJ9.$payload.assinatura"
start_server "$here/fake_platform.py" "$token" "$work/uploads.log"
platform="http://127.0.0.1:$server_port"

"$exe" login >/dev/null 2>"$work/err"; rc=$?
check "login without a platform URL is wrong usage" test "$rc:$(cat "$work/err")" = \
  "2:Preencha a URL da Plataforma primeiro."

out=$(BROWSER="/usr/bin/python3 $here/follow_redirects.py" "$exe" login --platform "$platform/" 2>"$work/err"); rc=$?
check "login succeeds and names the user" test "$rc:$out" = "0:Autenticado como ana@exemplo.com.br"
check "the [OAUTH] lines go to standard error, without the token" \
  bash -c "grep -q '^\[OAUTH\] Opening browser, callback on port' '$work/err' && ! grep -q '$payload' '$work/err'"
check "the sign-in address is shown to open by hand" \
  bash -c "grep -qx 'Abra este endereço no navegador para entrar:' '$work/err' && grep -qx 'Se o navegador não abrir, copie o endereço e abra-o manualmente.' '$work/err'"
check "the URL and e-mail are saved to .env, the token is not" \
  bash -c "grep -qx 'PLATFORM_API_URL=$platform/' '$OMBRIX_HOME/.env' && grep -qx 'PLATFORM_AUTH_EMAIL=ana@exemplo.com.br' '$OMBRIX_HOME/.env' && ! grep -q '$payload' '$OMBRIX_HOME/.env'"

# A browser that cannot be started: said at once, and the address is there
# to open by hand while the sign-in waits.
BROWSER=/nonexistent/browser "$exe" login --platform "$platform/" >/dev/null 2>"$work/err-nobrowser" &
login=$!
said() { grep -qx 'Não foi possível abrir o navegador: copie o endereço e abra-o manualmente.' "$work/err-nobrowser"; }
for _ in $(seq 100); do said && break; sleep 0.1; done
check "without a browser the sign-in says so while it waits" said
check "and shows the address" grep -q "^$platform/" "$work/err-nobrowser"
kill "$login" 2>/dev/null
wait "$login" 2>/dev/null

cp "$here/../fixtures/scripts/valid.robot" "$work/script.robot"
printf '{"actions": [], "variables": [{"name": "cpf", "label": "CPF"}]}' > "$work/rec.json"
out=$("$exe" upload "$work/script.robot" 2>&1); rc=$?
check "upload without a token says so" test "$rc:$out" = \
  "1:Configure a URL da plataforma e o token JWT nas configuracoes."

out=$(PLATFORM_JWT_TOKEN=jwt-x "$exe" upload "$work/script.robot" --name "  Cadastro  " --recording "$work/rec.json" 2>&1); rc=$?
check "upload prints the new automation's id" test "$rc:$out" = "0:Automacao criada na plataforma!
ID: auto-7"
check "the upload carries the token, name, manifest and variables" /usr/bin/python3 -c "
import json, sys
r = json.loads(open('$work/uploads.log').readline())
b = r['body']
ok = (r['path'] == '/api/automations' and r['authorization'] == 'Bearer jwt-x' and b['name'] == 'Cadastro'
      and b['description'] == '' and len(b['configuration']['desktop']['steps']) == 7
      and b['variableSchema'] == [{'name': 'cpf', 'label': 'CPF', 'type': 'config', 'required': True}])
sys.exit(0 if ok else 1)"

out=$(PLATFORM_JWT_TOKEN=jwt-x PLATFORM_API_URL=http://127.0.0.1:1 "$exe" upload "$work/script.robot" 2>&1); rc=$?
check "an unreachable platform is reported" test "$rc:$(echo "$out" | head -1)" = "1:Erro ao enviar para a plataforma:"

finish
