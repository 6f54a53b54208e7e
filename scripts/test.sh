#!/usr/bin/env bash
# The one test command: installs missing packages, checks the formatting, builds and runs every suite.
#
#   1. format check against .clang-format (scripts/format.sh --check)
#   2. layers: no cycle between the engine's and the shell's targets, and no file including a header
#      of a target its own target does not depend on (scripts/layers.sh)
#   3. Release build (what a user's plain -DCMAKE_BUILD_TYPE=Release gives), every suite through ctest
#   4. Debug build under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer with the
#      validation walks on (-DORN_VALIDATE=ON), every suite through ctest
#   5. ThreadSanitizer build of the suites whose code runs on more than one thread
#   6. the fuzz targets, built with clang: every seed and saved crash input replayed, then each
#      target fuzzed for a few seconds (scripts/fuzz.sh)
#
# Warnings are errors in the GCC builds (-DORN_WERROR=ON). Name steps to run only those
# (`scripts/test.sh format tsan`), or skip one while iterating: ORN_TEST_FORMAT=0, ORN_TEST_LAYERS=0, ORN_TEST_RELEASE=0,
# ORN_TEST_SANITIZE=0, ORN_TEST_TSAN=0, ORN_TEST_FUZZ=0. ORN_JOBS sets the parallelism (default: all
# cores), ORN_FUZZ_SECONDS the time per fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

all_steps=(format layers release sanitize tsan fuzz)
if [ $# -gt 0 ]; then
  for s in "${all_steps[@]}"; do declare "want_$s=0"; done
  for s in "$@"; do
    case " ${all_steps[*]} " in
      *" $s "*) declare "want_$s=1" ;;
      *) echo "scripts/test.sh: unknown step \"$s\" (steps: ${all_steps[*]})" >&2; exit 2 ;;
    esac
  done
else
  want_format=${ORN_TEST_FORMAT:-1}
  want_layers=${ORN_TEST_LAYERS:-1}
  want_release=${ORN_TEST_RELEASE:-1}
  want_sanitize=${ORN_TEST_SANITIZE:-1}
  want_tsan=${ORN_TEST_TSAN:-1}
  want_fuzz=${ORN_TEST_FUZZ:-1}
fi

bash scripts/deps.sh

jobs=${ORN_JOBS:-$(nproc)}
status=0
failed=()
summary=()

# step <name> <command...>: runs one step, times it, and records a failure without stopping the run.
step() {
  local name=$1; shift
  local start=$SECONDS
  echo "== $name"
  if "$@"; then
    summary+=("$(printf '%-10s passed  %5ds' "$name" $((SECONDS - start)))")
  else
    status=1
    failed+=("$name")
    summary+=("$(printf '%-10s FAILED  %5ds' "$name" $((SECONDS - start)))")
  fi
}

# Steps run as `if` conditions, where `set -e` does not apply: every command checks its own status.
build_and_ctest() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null || return 1
  cmake --build "$dir" -j "$jobs" || return 1
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

# A subshell, so that the sanitizer settings stay out of the other steps.
sanitize() (
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  build_and_ctest build/sanitize -DCMAKE_BUILD_TYPE=Debug -DORN_SANITIZE=ON -DORN_VALIDATE=ON \
    -DORN_WERROR=ON -DORN_BUILD_BENCH=OFF
)

# The suites whose code under test runs on other threads: loader workers, the test HTTP server,
# web requests, the object slots that loader threads take handles from.
tsan_suites=(
  tests/engine/core/orn_test_engine_core
  tests/engine/net/orn_test_engine_net
  tests/engine/bundle/orn_test_engine_bundle
  tests/shell/assets/orn_test_shell_assets
  tests/shell/update/orn_test_shell_update
)

thread_sanitizer() {
  local dir=build/tsan
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DORN_TSAN=ON -DORN_WERROR=ON -DORN_BUILD_BENCH=OFF >/dev/null || return 1
  cmake --build "$dir" -j "$jobs" --target "${tsan_suites[@]##*/}" || return 1
  mkdir -p "$dir/tsan-logs"
  local suite rc=0
  # Each suite is one process (the tests of a suite run one after another inside it); the suites
  # run side by side. The tests expect the build folder as their working directory.
  for suite in "${tsan_suites[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    ( cd "$dir" && TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan-suppressions.txt" \
        "./$suite" --gtest_brief=1 \
        >"tsan-logs/${suite##*/}.log" 2>&1; echo $? >"tsan-logs/${suite##*/}.rc" ) &
  done
  wait || true
  for suite in "${tsan_suites[@]}"; do
    local name=${suite##*/}
    if [ "$(cat "$dir/tsan-logs/$name.rc" 2>/dev/null)" != 0 ]; then
      rc=1
      echo "ThreadSanitizer: $name FAILED" >&2
      tail -n 60 "$dir/tsan-logs/$name.log" >&2
    fi
  done
  return $rc
}

[ "$want_format" != 0 ] && step format bash scripts/format.sh --check
[ "$want_layers" != 0 ] && step layers bash scripts/layers.sh
[ "$want_release" != 0 ] && step release build_and_ctest build/release -DCMAKE_BUILD_TYPE=Release -DORN_WERROR=ON
[ "$want_sanitize" != 0 ] && step sanitize sanitize
[ "$want_tsan" != 0 ] && step tsan thread_sanitizer
[ "$want_fuzz" != 0 ] && step fuzz bash scripts/fuzz.sh --time "${ORN_FUZZ_SECONDS:-5}" --jobs "$jobs"

echo
printf '%s\n' "${summary[@]}"
if [ $status -ne 0 ]; then echo "scripts/test.sh: FAILED (${failed[*]})" >&2; else echo "scripts/test.sh: all tests passed"; fi
exit $status
