#!/usr/bin/env bash
# Runs a test program on a private virtual desktop (Xvfb, openbox, the
# accessibility bus in a private D-Bus session).
set -u
if [ -z "${OMBRIX_IN_DBUS_SESSION:-}" ]; then
  export OMBRIX_IN_DBUS_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi
source "$(cd "$(dirname "$0")" && pwd)/../e2e/desktop.sh"
trap stop_desktop EXIT
start_desktop || { echo "no virtual display"; exit 1; }
"$@"
