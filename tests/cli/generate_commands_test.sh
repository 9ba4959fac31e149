#!/usr/bin/env bash
# generate and preview run as a user would, against a stand-in Messages API.
set -u
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../lib/check.sh"
use_workspace
unset ANTHROPIC_API_KEY CLAUDE_MODEL

printf 'Here it is:\n```robot\n*** Settings ***\nDocumentation    Teste\n*** Tasks ***\nT\n    ${skip}=    Should Skip    t\n```\n' \
  > "$work/answer.txt"
start_server "$here/fake_messages_api.py" "$work/answer.txt" "$work/requests.log"
export ANTHROPIC_BASE_URL="http://127.0.0.1:$server_port"

cat > "$work/rec.json" <<'JSON'
{"name": "Cadastro", "actions": [{"type": "type_text", "text": "Não", "screenshot_path": "/nonexistent.png"}]}
JSON

out=$("$exe" generate "$work/rec.json" 2>"$work/err"); rc=$?
check "without a key generate fails with the message" test "$rc:$(cat "$work/err")" = \
  "1:Chave da API Anthropic não configurada. Vá em Configurações."

export ANTHROPIC_API_KEY=sk-ant-cli-test CLAUDE_MODEL=claude-cli-model
"$exe" generate "$work/rec.json" --output "$work/out.robot" 2>"$work/err"; rc=$?
check "generate succeeds" test "$rc" = 0
check "progress goes to standard error" test "$(head -2 "$work/err")" = "Construindo mensagem...
Enviando para Claude (claude-cli-model)..."
check "the script is repaired and written to the file" bash -c "grep -q '^\*\*\* Variables \*\*\*$' '$work/out.robot' && grep -q checkpoint_library '$work/out.robot'"
check "the request carries the model and the recording" \
  /usr/bin/python3 -c "import json,sys; r=json.loads(open('$work/requests.log').readline()); sys.exit(0 if r['model']=='claude-cli-model' and 'Não' in r['messages'][0]['content'][0]['text'] else 1)"
check "the key stays out of standard error" bash -c "! grep -q sk-ant-cli-test '$work/err'"

# With Robot Framework, an answer that fails the dry run is sent back once
# for correction; the stand-in answers the same again, so the first is kept
# and its errors are warnings. --no-repair sends one request only.
if use_real_robot; then
  { sed -n '1,/^```robot$/p' "$work/answer.txt"; printf '*** Settings ***\nLibrary    RPA.Desktop\n*** Tasks ***\nT\n    ${skip}=    Should Skip    t\n    RPA.Desktop.Press Keys    pagedown\n```\n'; } > "$work/keys.txt"
  cp "$work/keys.txt" "$work/answer.txt"
  : > "$work/requests.log"
  "$exe" generate "$work/rec.json" --output "$work/out.robot" 2>"$work/err"; rc=$?
  check "a script failing the dry run is sent back once, and kept" \
    test "$rc:$(wc -l < "$work/requests.log"):$(grep -c pagedown "$work/out.robot")" = "0:2:1"
  check "its progress and warnings" test "$(tail -3 "$work/err")" = "Corrigindo o script com o resultado do dry run...
Aviso: a correção não melhorou o script; mantido o primeiro
Aviso (dry run): unknown key name 'pagedown' in Press Keys (line 12); use page_down"
  : > "$work/requests.log"
  "$exe" generate "$work/rec.json" --output "$work/out.robot" --no-repair 2>"$work/err"; rc=$?
  check "--no-repair sends one request and no dry run" \
    test "$rc:$(wc -l < "$work/requests.log"):$(grep -c "dry run" "$work/err")" = "0:1:0"
fi

printf '{"actions": [{"x": 1}]}' > "$work/bad.json"
"$exe" generate "$work/bad.json" >/dev/null 2>"$work/err"; rc=$?
check "an invalid document is wrong input (2) with the reader's message" test "$rc:$(tail -1 "$work/err")" = \
  '2:ação 1: falta a chave "type"'

out=$("$exe" preview "$work/rec.json" 2>"$work/err"); rc=$?
check "preview prints the document text" test "$rc:$out" = '0:{
  "name": "Cadastro",
  "actions": [
    {
      "type": "type_text",
      "timestamp": 0.0,
      "window_title": "",
      "text": "Não"
    }
  ],
  "variables": []
}'
check "preview lists no screenshot for a missing file" test ! -s "$work/err"

# preview --request prints the body generate sends, each image as
# "<imagem N: WxH, sha256 ...>" of the JPEG that goes; a screenshot the user
# keeps back is not in it, nor anything the model does not read.
/usr/bin/python3 - "$work" <<'PY'
import json, struct, sys, zlib
work = sys.argv[1]
def png(path, width, height):
    row = b"\x00" + b"\xff" * (3 * width)
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))
png(work + "/a.png", 1000, 40)
png(work + "/b.png", 300, 200)
png(work + "/kept.png", 300, 200)
actions = [{"type": "click", "x": 1, "y": 2, "screenshot_path": work + "/a.png", "cover": [[0, 0, 500, 40]],
            "origem": "outra ferramenta"},
           {"type": "click", "x": 3, "y": 4, "screenshot_path": work + "/kept.png", "send_screenshot": False},
           {"type": "type_text", "text": "x", "screenshot_path": work + "/b.png", "field_note": "nota"}]
json.dump({"name": "Envio", "description": "CPF 1", "actions": actions}, open(work + "/shots.json", "w"))
PY
"$exe" preview "$work/shots.json" --request >"$work/audit.json" 2>"$work/err"; rc=$?
: > "$work/requests.log"
"$exe" generate "$work/shots.json" --no-repair --output "$work/shots.robot" 2>/dev/null
check "preview --request is the body generate sends, images as their size and digest" /usr/bin/python3 - "$work" "$rc" <<'PY'
import base64, hashlib, json, struct, sys
work, rc = sys.argv[1], sys.argv[2]
audit = json.load(open(work + "/audit.json"))
sent = json.loads(open(work + "/requests.log").readline())
def size(jpeg):
    i = 2
    while i < len(jpeg):
        marker, length = jpeg[i + 1], struct.unpack(">H", jpeg[i + 2:i + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack(">HH", jpeg[i + 5:i + 9])
            return width, height
        i += 2 + length
images = []
for block in sent["messages"][0]["content"]:
    if block["type"] == "image":
        jpeg = base64.b64decode(block["source"]["data"])
        images.append(jpeg)
        width, height = size(jpeg)
        block["source"]["data"] = "<imagem %d: %dx%d, sha256 %s>" % (len(images), width, height,
                                                                  hashlib.sha256(jpeg).hexdigest())
text = json.dumps(audit["messages"][0]["content"][0])  # the recording block
ok = (rc == "0" and audit == sent and len(images) == 2 and "kept.png" not in text
      and "outra ferramenta" not in text and "CPF 1" not in text and "nota" not in text and "cover" not in text)
sys.exit(0 if ok else 1)
PY
check "preview --request writes nothing to standard error" test "$(wc -l < "$work/err")" = 0
"$exe" preview "$work/shots.json" >/dev/null 2>"$work/err"
check "preview lists the screenshots that go, not the one kept back" \
  test "$(cat "$work/err")" = "$work/a.png
$work/b.png"

finish
