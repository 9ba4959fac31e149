#!/usr/bin/env bash
# Under umask 000 in a new home, every folder the program makes, the
# parents it makes included (~/.config, ~/.cache), is the user's alone
# (0700), and every file it writes there is 0600.
set -u
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../lib/check.sh"
use_workspace
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME
mkdir -p "$HOME"
umask 000

"$exe" settings set CLAUDE_MODEL claude-test > /dev/null 2>&1
check "settings are saved" grep -q "^CLAUDE_MODEL=claude-test$" "$OMBRIX_HOME/.env"
check "the program's folder is made" test -d "$HOME/.ombrix-recorder"
cp "$here/../fixtures/scripts/valid.robot" "$work/t.robot"
if use_real_robot; then
  out=$("$exe" check "$work/t.robot" --dryrun); rc=$?
  check "the check runs" test "$rc:$out" = "0:Dryrun validation passed"
  check "its folder is made" test -d "$HOME/.cache/ombrix-recorder/check/bytecode"
fi
open=$(find "$HOME" -mindepth 1 -type d ! -perm 0700 -printf '%m %p\n')
check "every folder made is 0700" test -z "$open"
[ -z "$open" ] || echo "$open"
readable=$(find "$HOME" -type f ! -perm 0600 -printf '%m %p\n')
check "every file written is 0600" test -z "$readable"
[ -z "$readable" ] || echo "$readable"
finish
