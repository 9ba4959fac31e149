# Sourced by the shell tests: `check DESCRIPTION COMMAND...` runs the command
# and counts it; `finish` prints the closing count and sets the exit status.
passes=0
failures=0
check() {
  local what="$1"; shift
  if "$@"; then
    echo "ok - $what"; passes=$((passes + 1))
  else
    echo "FAIL - $what"; failures=$((failures + 1))
  fi
}
finish() {
  echo "$passes passed, $failures failed"
  [ "$failures" -eq 0 ]
}
