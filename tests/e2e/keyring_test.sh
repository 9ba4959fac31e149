#!/usr/bin/env bash
# Secrets through the real Secret Service: a private D-Bus session with an
# unlocked gnome-keyring, the program storing, reading and erasing the API key.
set -u
exe="$1"
source "$(dirname "$0")/../lib/dbus_session.sh"

work=$(mktemp -d)
keyring_pid=""
cleanup() { [ -n "$keyring_pid" ] && kill "$keyring_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
export HOME="$work/home" OMBRIX_HOME="$work/app" XDG_DATA_HOME="$work/data"
unset OMBRIX_CREDENTIAL_STORE ANTHROPIC_API_KEY PLATFORM_JWT_TOKEN
mkdir -p "$HOME" "$OMBRIX_HOME" "$XDG_DATA_HOME"

eval "$(printf 'test-password' | gnome-keyring-daemon --unlock --components=secrets | sed 's/^/export /')"
keyring_pid="${GNOME_KEYRING_PID:-}"

source "$(dirname "$0")/../lib/check.sh"

printf 'sk-ant-keyring-test\n' | "$exe" settings set ANTHROPIC_API_KEY - 2>"$work/err"; rc=$?
check "storing the key succeeds" test "$rc" = 0
check "the keyring holds the key" \
  test "$(secret-tool lookup setting OmbrixRecorder/ANTHROPIC_API_KEY 2>/dev/null)" = "sk-ant-keyring-test"
check "a new process reads it back (masked)" bash -c "'$exe' settings | grep -qx 'ANTHROPIC_API_KEY=\*\*\*'"
check "the secret never reached .env or standard error" \
  bash -c "! grep -rq sk-ant-keyring-test '$OMBRIX_HOME' '$work/err'"

"$exe" settings set ANTHROPIC_API_KEY "" 2>/dev/null; rc=$?
check "clearing the key succeeds" test "$rc" = 0
check "the keyring entry is gone" bash -c "! secret-tool lookup setting OmbrixRecorder/ANTHROPIC_API_KEY"

finish
