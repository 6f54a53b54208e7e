#!/usr/bin/env bash
# The one test command: installs missing packages, builds, runs every suite through ctest.
# Two builds: an optimised one, and an unoptimised one under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer (set ORN_TEST_SANITIZE=0 to skip it while iterating).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/deps.sh

jobs=${ORN_JOBS:-$(nproc)}
status=0

run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600) || status=1
}

run_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${ORN_TEST_SANITIZE:-1}" != 0 ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  run_build build/sanitize -DCMAKE_BUILD_TYPE=Debug -DORN_SANITIZE=ON -DORN_BUILD_BENCH=OFF
fi

if [ $status -ne 0 ]; then echo "scripts/test.sh: FAILED" >&2; else echo "scripts/test.sh: all tests passed"; fi
exit $status
