#!/usr/bin/env bash
# Takes the README's pictures of the window into docs/: the program's own
# windows on a virtual desktop (Xvfb, openbox), with a sample recording and a
# sample script.
set -euo pipefail
source "$(dirname "$0")/../tests/lib/dbus_session.sh"
cd "$(dirname "$0")/.."
here=$PWD
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target ombrix_window_pictures
source tests/e2e/desktop.sh
trap stop_desktop EXIT
# A common laptop screen: every window has to fit it.
export LANG=C.UTF-8 QT_QPA_PLATFORM=xcb OMBRIX_DESKTOP_SIZE=1366x768
start_desktop
./build/release/tools/ombrix_window_pictures "$here/tests/fixtures/recording_with_locators.json" \
  "$here/tests/fixtures/scripts/valid.robot" "$here/docs"
