#!/usr/bin/env bash
# Runs the benchmarks against the Python/Pillow baseline; the argument is the
# number of repetitions per operation (median reported).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
exec ./build/release/bench/ombrix_bench "${1:-15}"
