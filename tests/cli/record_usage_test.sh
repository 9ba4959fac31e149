#!/usr/bin/env bash
# The record command's refusals: wrong arguments, and no display to record.
set -u
exe="$1"
source "$(dirname "$0")/../lib/check.sh"
use_workspace

"$exe" record --seconds abc >/dev/null 2>"$work/err"; rc=$?
check "a non-number of seconds is wrong usage" test "$rc" = 2
check "it says why" grep -q -- "--seconds" "$work/err"
"$exe" record --seconds 0 >/dev/null 2>&1; rc=$?
check "zero seconds is wrong usage" test "$rc" = 2
"$exe" record extra >/dev/null 2>&1; rc=$?
check "a stray argument is wrong usage" test "$rc" = 2

# An output that cannot be written is refused before anything is captured.
"$exe" record --seconds 1 --output "$work/missing/rec.json" >/dev/null 2>"$work/err"; rc=$?
check "an output folder that does not exist is wrong usage (2)" test "$rc" = 2
check "saying so" grep -q "missing não existe" "$work/err"
"$exe" record --seconds 1 --output "$work" >/dev/null 2>&1; rc=$?
check "an output that is a folder is wrong usage (2)" test "$rc" = 2

env -u DISPLAY "$exe" record --seconds 1 >"$work/out" 2>"$work/err"; rc=$?
check "without a display the command exits with 2" test "$rc" = 2
check "with a clear message" grep -q "display X11" "$work/err"
check "and writes no document" test ! -s "$work/out"
DISPLAY=:4242 "$exe" record --seconds 1 >/dev/null 2>"$work/err"; rc=$?
check "an unreachable display too" test "$rc" = 2
check "naming it" grep -q ':4242' "$work/err"
finish
