#!/usr/bin/env bash
# Installs every Debian package that building, testing, benchmarking and the
# end-to-end runs need. Safe to run again: apt-get skips what is installed.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang clang-format libclang-rt-14-dev
  # libraries the program links
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-translations-l10n  # Qt's own dialogs in Portuguese
  nlohmann-json3-dev libsimdjson-dev
  libspng-dev libjpeg62-turbo-dev
  libvips-dev  # the tests' and benchmarks' pictures
  libsecret-1-dev libglib2.0-dev
  libx11-dev libxtst-dev libxrandr-dev libxext-dev libxkbcommon-x11-dev libxcb-xkb-dev libxfixes-dev libatspi2.0-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libcpp-httplib-dev
  dbus dbus-x11 gnome-keyring libsecret-tools
  python3 python3-pil
  # the Tk baseline of the action-list benchmark (ImageTk is a package of its own)
  python3-tk python3-pil.imagetk
  # the window's fonts on Linux: text and script (DejaVu, or Noto Sans where installed), the header's symbol
  # buttons (Noto Color Emoji); the widget test measures texts in both families
  fonts-dejavu-core fonts-noto-core fonts-noto-color-emoji fonts-symbola
  e2fsprogs  # chattr: a folder that refuses new files, even for root
  # the X11 desktop of the end-to-end test and the capture benchmarks
  xvfb xauth x11-utils x11-xkb-utils xclip openbox xdotool at-spi2-core zenity python3-pyatspi python3-pynput python3-xlib
  gir1.2-gtk-3.0  # the end-to-end test's form that passes the focus on by itself
)

source "$(dirname "$0")/lib/packages.sh"
ensure_packages "${PACKAGES[@]}"
