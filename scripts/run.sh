#!/usr/bin/env bash
# Builds a release build and starts the recorder; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
echo "The program is in $PWD/build/release/src/ombrix-recorder" >&2
exec ./build/release/src/ombrix-recorder "$@"
