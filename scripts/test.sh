#!/usr/bin/env bash
# Builds everything and runs every test: the optimised build with warnings as
# errors and the format check, the same suite under AddressSanitizer and
# UBSan, a bounded libFuzzer run of the recording document reader, and the
# whole program cross-built for Windows with MinGW-w64, packed as a zip and
# checked under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
echo "== build (warnings as errors) and format check"
cmake --preset ci
cmake --build --preset ci -j "$jobs"
cmake --build --preset ci --target format-check

log_dir=$(mktemp -d)
trap 'rm -rf "$log_dir"' EXIT
echo "== tests"
ctest --preset ci -j "$jobs" | tee "$log_dir/ci.log"

echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -j "$jobs" | tee "$log_dir/asan.log"

echo "== fuzzing the recording reader (${OMBRIX_FUZZ_SECONDS:-20} s)"
if command -v clang++ >/dev/null; then
  cmake --preset fuzz
  cmake --build --preset fuzz -j "$jobs"
  corpus="$log_dir/corpus"
  mkdir -p "$corpus"
  cp tests/fuzz/corpus/* tests/fixtures/recording_all_types.json "$corpus"/
  (cd "$corpus" && "$OLDPWD/build/fuzz/tests/fuzz/recording_reader_fuzz" \
      -max_total_time="${OMBRIX_FUZZ_SECONDS:-20}" -max_len=65536 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12)
else
  echo "clang++ not found: fuzzing skipped"
fi
echo "== Windows: MinGW-w64 cross build, the zip, checked under Wine"
bash scripts/test-windows.sh | tee "$log_dir/windows.log"

# One closing line for all runs (a failure stops the script before it).
total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log_dir/ci.log" "$log_dir/asan.log" | paste -sd+)
total=$((total + $(grep -c '^ok - ' "$log_dir/windows.log")))
echo "== all tests passed"
echo "Summary: $total passed, 0 failed"
