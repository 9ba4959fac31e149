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

# `use_workspace` makes $work, a scratch directory removed at exit together
# with any server started by `start_server`, and points the program's home,
# base directory and credential store at it.
use_workspace() {
  work=$(mktemp -d)
  server_pids=()
  trap 'for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null; done; rm -rf "$work"' EXIT
  export HOME="$work/home" OMBRIX_HOME="$work/app" OMBRIX_CREDENTIAL_STORE=memory
  mkdir -p "$OMBRIX_HOME"
}

# `start_server SCRIPT ARGS...` runs a Python stand-in server that prints its
# port first, and sets $server_port once it is listening.
start_server() {
  local port_file
  port_file=$(mktemp -p "$work")
  /usr/bin/python3 "$@" > "$port_file" &
  server_pids+=($!)
  for _ in $(seq 100); do [ -s "$port_file" ] && break; sleep 0.1; done
  server_port=$(cat "$port_file")
}

# `lock_dir DIR` makes a folder refuse new files, even for root (immutable
# where the file system has it, else no write permission); `unlock_dir DIR`
# undoes it. `refuses_new_files DIR` tells whether it worked here.
lock_dir() { if [ "$(id -u)" = 0 ]; then chattr +i "$1"; else chmod 555 "$1"; fi; }
unlock_dir() { if [ "$(id -u)" = 0 ]; then chattr -i "$1"; else chmod 755 "$1"; fi; }
refuses_new_files() {
  if touch "$1/.probe" 2>/dev/null; then rm -f "$1/.probe"; return 1; fi
  return 0
}

# `use_real_robot` puts ../shared's Robot Framework 7.4.2 and the RPA library
# stand-ins on PYTHONPATH, or finds a system-wide Robot Framework with the RPA
# libraries; without either it says so and fails, and the caller skips.
use_real_robot() {
  local shared
  shared="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)/shared"
  if [ -f "$shared/robotframework/robot/__init__.py" ]; then
    export PYTHONPATH="$shared/robotframework:$shared/rf-stubs"
    return 0
  fi
  if python3 -c 'import robot, RPA.Desktop, RPA.Windows' 2>/dev/null; then return 0; fi
  echo "skip - Robot Framework not found at $shared nor system-wide"
  return 1
}
