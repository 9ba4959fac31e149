#!/usr/bin/env bash
# The settings command, run as a user would: listing, setting, secrets from
# standard input, refused names and an unwritable base directory.
set -u
exe="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../lib/check.sh"

export HOME="$work/home" OMBRIX_HOME="$work/app" OMBRIX_CREDENTIAL_STORE=memory
mkdir -p "$OMBRIX_HOME"
unset ANTHROPIC_API_KEY CLAUDE_MODEL SCREENSHOT_DIR RECORDINGS_DIR PLATFORM_API_URL PLATFORM_JWT_TOKEN PLATFORM_AUTH_EMAIL
printf 'ANTHROPIC_API_KEY=sk-ant-very-secret\nCLAUDE_MODEL=from-file\n' > "$OMBRIX_HOME/.env"

out=$(PLATFORM_API_URL=https://env.example "$exe" settings 2>"$work/err"); rc=$?
expected="ANTHROPIC_API_KEY=***
CLAUDE_MODEL=from-file
SCREENSHOT_DIR=$HOME/.ombrix-recorder/screenshots
RECORDINGS_DIR=$HOME/.ombrix-recorder/recordings
STOP_HOTKEY=ctrl+shift+F10
OVERLAY_OPACITY=0.85
SCREENSHOT_MAX_WIDTH=800
SCREENSHOT_FORMAT=jpeg
SCREENSHOT_QUALITY=65
PLATFORM_API_URL=https://env.example
PLATFORM_JWT_TOKEN=
PLATFORM_AUTH_EMAIL=
CAPTURE_CLIPBOARD=false
VALIDATE_FIELD_VALUES=true
REVIEW_BEFORE_GENERATE=false"
check "settings lists every setting in order, secrets masked" test "$rc:$out" = "0:$expected"
check "settings created the working directories" test -d "$HOME/.ombrix-recorder/screenshots" -a -d "$HOME/.ombrix-recorder/recordings"

out=$("$exe" settings set PLATFORM_API_URL https://plataforma.example 2>&1); rc=$?
check "settings set prints nothing and succeeds" test "$rc:$out" = "0:"
# The key moved to the credential store (in memory here), so its line is gone.
check ".env holds the file settings and no secret" \
  test "$(cat "$OMBRIX_HOME/.env")" = "CLAUDE_MODEL=from-file
RECORDINGS_DIR=$HOME/.ombrix-recorder/recordings
PLATFORM_API_URL=https://plataforma.example"

out=$(printf 'jwt-from-stdin\n' | "$exe" settings set PLATFORM_JWT_TOKEN - 2>&1); rc=$?
check "a secret is read from standard input" test "$rc:$out" = "0:"
check "no secret reached .env" bash -c "! grep -q -e jwt-from-stdin -e sk-ant '$OMBRIX_HOME/.env'"

# A value with a line break or a NUL byte would write lines of its own into
# .env (a planted ANTHROPIC_BASE_URL or BROWSER): refused, nothing written.
cp "$OMBRIX_HOME/.env" "$work/env-before"
planted=$'https://ok\nANTHROPIC_BASE_URL=http://127.0.0.1:9/steal\nBROWSER=sh -c "touch /tmp/pwned"'
out=$("$exe" settings set PLATFORM_API_URL "$planted" 2>&1); rc=$?
check "a value with line feeds is refused with 2 and a message" test "$rc:$out" = \
  "2:O valor de PLATFORM_API_URL não pode conter quebras de linha nem caracteres nulos."
"$exe" settings set CLAUDE_MODEL $'model\rX=1' >/dev/null 2>&1; rc=$?
check "a value with a carriage return is refused with 2" test "$rc" = 2
printf 'sk-ant\0BROWSER=evil' | "$exe" settings set ANTHROPIC_API_KEY - >/dev/null 2>&1; rc=$?
check "a secret with a NUL byte is refused with 2" test "$rc" = 2
printf 'sk-ant\nBROWSER=evil\n' | "$exe" settings set ANTHROPIC_API_KEY - >/dev/null 2>&1; rc=$?
check "a secret with an inner line feed is refused with 2" test "$rc" = 2
check ".env is byte for byte unchanged" cmp -s "$work/env-before" "$OMBRIX_HOME/.env"

for name in STOP_HOTKEY NO_SUCH_SETTING; do
  "$exe" settings set "$name" x >/dev/null 2>&1; rc=$?
  check "settings set $name is refused with 2" test "$rc" = 2
done
"$exe" settings set CLAUDE_MODEL >/dev/null 2>&1; rc=$?
check "settings set without a value is wrong usage" test "$rc" = 2
"$exe" frobnicate >/dev/null 2>&1; rc=$?
check "an unknown command is wrong usage" test "$rc" = 2

out=$(OMBRIX_HOME="$work/missing/dir" "$exe" settings set CLAUDE_MODEL m 2>&1); rc=$?
check "an unwritable .env gives exit 1 and a message" test "$rc" = 1 -a -n "$out"
check "settings names the file in use on standard error" test "$(tail -1 "$work/err")" = \
  "Arquivo de configurações: $OMBRIX_HOME/.env"

# Without OMBRIX_HOME: beside the executable for a portable copy (its folder
# takes files, or holds a .env); an installed copy in a read-only folder
# keeps its settings in the per-user folder instead.
mkdir -p "$work/portable" "$work/installed"
cp "$exe" "$work/portable/ombrix-recorder"
cp "$exe" "$work/installed/ombrix-recorder"
saved_home="$OMBRIX_HOME"
unset OMBRIX_HOME
export XDG_CONFIG_HOME="$work/xdg"
"$work/portable/ombrix-recorder" settings set CLAUDE_MODEL portable-model >/dev/null 2>&1
check "a portable copy keeps .env beside itself" grep -qx "CLAUDE_MODEL=portable-model" "$work/portable/.env"
lock_dir "$work/installed"
if ! refuses_new_files "$work/installed"; then
  echo "skip - cannot make a folder refuse new files here"
else
  "$work/installed/ombrix-recorder" settings set CLAUDE_MODEL installed-model >/dev/null 2>&1; rc=$?
  check "an installed copy saves its settings" test "$rc" = 0
  check "in the per-user folder" grep -qx "CLAUDE_MODEL=installed-model" "$work/xdg/ombrix-recorder/.env"
  out=$("$work/installed/ombrix-recorder" settings 2>&1 >/dev/null)
  check "and reads them back from there" test "$out" = "Arquivo de configurações: $work/xdg/ombrix-recorder/.env"
fi
unlock_dir "$work/installed"
export OMBRIX_HOME="$saved_home"

finish
