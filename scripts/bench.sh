#!/usr/bin/env bash
# Runs the benchmarks against their Python baselines: first the document and
# image benchmarks (argument 1: repetitions per operation, median reported),
# then the capture benchmarks on a virtual desktop (argument 2: rounds), the
# window's, and the script check against Robot Framework's dry run, on two
# cores.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
./build/release/bench/ombrix_bench "${1:-15}"
bash scripts/capture_bench.sh "$PWD/build/release/bench/ombrix_capture_bench" "${2:-3}"
bash scripts/window_bench.sh "$PWD/build/release/bench/ombrix_window_bench"
if [ -e ../shared/robotframework/robot/__init__.py ]; then
  export PYTHONPATH="$PWD/../shared/robotframework:$PWD/../shared/rf-stubs${PYTHONPATH:+:$PYTHONPATH}"
fi
taskset -c 0,1 ./build/release/bench/ombrix_check_bench 7
