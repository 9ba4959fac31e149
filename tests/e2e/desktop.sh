# Sourced inside a private D-Bus session (dbus-run-session): starts a virtual
# X display of 1920 x 1080 x 24 with a window manager and the accessibility
# bus, exports DISPLAY, and stops them all at exit. `desktop_pids` collects
# the processes to stop; add your own to it.
desktop_pids=()
stop_desktop() {
  for pid in "${desktop_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${desktop_pids[@]}"; do wait "$pid" 2>/dev/null; done
  [ -n "${desktop_log:-}" ] && rm -f "$desktop_log"
}

# The screen is 1920 x 1080 unless OMBRIX_DESKTOP_SIZE names another
# ("1366x768").
start_desktop() {
  local fd_file server try
  # -displayfd: the server picks a free display number and writes it. A
  # server started beside another one (tests run two at a time) has been
  # seen to name a display it then did not serve: the display counts only
  # once it answers, and a server that does not answer is replaced.
  for try in 1 2 3; do
    fd_file=$(mktemp)
    Xvfb -displayfd 9 -screen 0 "${OMBRIX_DESKTOP_SIZE:-1920x1080}x24" -nolisten tcp 9>"$fd_file" 2>/dev/null &
    server=$!
    desktop_pids+=($server)
    for _ in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n1 "$fd_file")"
    rm -f "$fd_file"
    if [ "$DISPLAY" != ":" ]; then
      for _ in $(seq 100); do
        kill -0 "$server" 2>/dev/null || break
        xprop -root >/dev/null 2>&1 && break 2
        sleep 0.1
      done
    fi
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    [ "$try" = 3 ] && return 1
  done
  desktop_log=$(mktemp)
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  desktop_pids+=($!)
  # The window manager is ready when it has claimed the root window; one
  # more try if it has not after 10 s (seen once on a loaded machine).
  local attempt
  for attempt in 1 2; do
    openbox >>"$desktop_log" 2>&1 &
    desktop_pids+=($!)
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break 2
      sleep 0.1
    done
    kill "${desktop_pids[-1]}" 2>/dev/null
    if [ "$attempt" = 2 ]; then
      echo "the window manager did not start on $DISPLAY:"; cat "$desktop_log"
      return 1
    fi
  done
  unset NO_AT_BRIDGE
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

# `desktop_workspace` makes $work, a scratch directory removed at exit
# together with the desktop; points HOME, the program's home, its
# screenshots and its credential store into it; sets a UTF-8 locale; and
# starts the desktop (a test without one fails at once).
desktop_workspace() {
  work=$(mktemp -d)
  trap 'stop_desktop; rm -rf "$work"' EXIT
  export HOME="$work/home" OMBRIX_HOME="$work/app" OMBRIX_CREDENTIAL_STORE=memory SCREENSHOT_DIR="$work/shots"
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  mkdir -p "$HOME" "$OMBRIX_HOME"
  start_desktop || { echo "FAIL - no virtual display"; exit 1; }
}

# `wait_for_window TITLE` prints the window's id once it is mapped.
wait_for_window() {
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

# `element_center NAME ROLE` prints "x y" of the middle of the accessible
# element with that name and role (as AT-SPI names roles: "push button",
# "text"), read through python3-pyatspi.
element_center() {
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/find_element.py" "$@"
}

# `wait_for CMD...` retries a check for up to 10 s; `wait_long CMD...`
# allows 30 s, for what waits behind inspections (a sanitizer build on a
# busy machine takes seconds for each).
wait_for() { for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done; return 1; }
# `wait_for_line REGEX` waits up to 10 s for a line of the recorder's
# standard error, kept in $work/err.
wait_for_line() { for _ in $(seq 100); do grep -q "$1" "$work/err" && return 0; sleep 0.1; done; return 1; }
wait_long() { for _ in $(seq 300); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done; return 1; }

# `names ROLE` prints the names of this program's accessible elements of
# that role; `has_name ROLE REGEX` tells whether one matches.
names() { /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/atspi_names.py" Ombrix "$1"; }
has_name() { names "$1" | grep -q -- "$2"; }

# `click_element NAME ROLE` clicks the middle of that accessible element.
click_element() {
  local x y
  read -r x y < <(element_center "$1" "$2") || return 1
  xdotool mousemove --sync "$x" "$y" click 1
}
