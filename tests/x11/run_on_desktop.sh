#!/usr/bin/env bash
# Runs a test program on a private virtual desktop (Xvfb, openbox, the
# accessibility bus in a private D-Bus session).
set -u
source "$(dirname "$0")/../lib/dbus_session.sh"
source "$(cd "$(dirname "$0")" && pwd)/../e2e/desktop.sh"
trap stop_desktop EXIT
start_desktop || { echo "no virtual display"; exit 1; }
"$@"
