#!/usr/bin/env bash
# Runs the benchmarks against their Python baselines: first the document and
# image benchmarks (argument 1: repetitions per operation, median reported),
# then the capture benchmarks on a virtual desktop (argument 2: rounds).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
./build/release/bench/ombrix_bench "${1:-15}"
bash scripts/capture_bench.sh "$PWD/build/release/bench/ombrix_capture_bench" "${2:-3}"
bash scripts/window_bench.sh "$PWD/build/release/bench/ombrix_window_bench"
