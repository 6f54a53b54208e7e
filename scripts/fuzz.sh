#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in their own build folder, replays every seed and every input that once crashed a target, then
# fuzzes each target for as long as asked.
#
#   scripts/fuzz.sh                       every target for 60 s, as many at once as there are cores
#   scripts/fuzz.sh --time 3600 zlib      one target for an hour
#   scripts/fuzz.sh --runs 10000000       every target for ten million executions
#   scripts/fuzz.sh --runs 10000000 --fork 6 bundle_archive
#                                         one campaign shared by six worker processes (slow targets)
#   scripts/fuzz.sh --replay              replay only (what a regression check needs)
#   scripts/fuzz.sh --list                the target names
#
# Options: --time SECONDS, --runs N, --jobs N (targets run at once; default ORN_JOBS or nproc),
# --fork N (each target's campaign runs in N worker processes that share its corpus; --runs and
# --time then count for the whole campaign), --replay, --no-build, --list. Environment: ORN_FUZZ_BUILD (build folder, default build/fuzz).
#
# Inputs found on the way are kept in <build>/fuzz-corpus/<target>/, so a longer run goes on where
# the last one stopped; the seeds in tests/fuzz/corpus/ are never written. A crash leaves its input
# in <build>/fuzz-findings/<target>/ and the script exits non-zero. To keep a fixed crash fixed, copy
# its input to tests/fuzz/regressions/<target>/: every replay runs it again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

time_limit=60
runs=""
jobs=${ORN_JOBS:-$(nproc)}
fork=0
replay_only=0
build=1
list=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) time_limit=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --fork) fork=$2; shift 2 ;;
    --replay) replay_only=1; shift ;;
    --no-build) build=0; shift ;;
    --list) list=1; shift ;;
    -h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "scripts/fuzz.sh: unknown option $1 (try --help)" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

all_targets=()
for dir in tests/fuzz/corpus/*/; do all_targets+=("$(basename "$dir")"); done
if [ $list = 1 ]; then printf '%s\n' "${all_targets[@]}"; exit 0; fi
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [ -d "tests/fuzz/corpus/$t" ] || { echo "scripts/fuzz.sh: no target \"$t\" (try --list)" >&2; exit 2; }
done

out=${ORN_FUZZ_BUILD:-build/fuzz}
if [ $build = 1 ]; then
  bash scripts/deps.sh
  # -O1 keeps the sanitizers' reports readable at a fraction of -O0's cost; asserts stay on.
  CC=clang CXX=clang++ cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DORN_FUZZ=ON -DORN_VALIDATE=ON -DORN_BUILD_TESTS=OFF -DORN_BUILD_BENCH=OFF >/dev/null
  cmake --build "$out" --target "${targets[@]/#/orn_fuzz_}" -j "$jobs"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

dictionary() {
  case "$1" in
    manifest) echo tests/fuzz/dict/manifest.dict ;;
    cipher_text) echo tests/fuzz/dict/cipher_text.dict ;;
    touch_script) echo tests/fuzz/dict/touch_script.dict ;;
    version_info|json_mapper|object_document|bundle_index|device_profile|asset_decode)
      echo tests/fuzz/dict/json.dict ;;
  esac
}

# Seeds and saved crash inputs, once each.
replay() {
  local t=$1 folders=("tests/fuzz/corpus/$1")
  [ -d "tests/fuzz/regressions/$t" ] && folders+=("tests/fuzz/regressions/$t")
  "$out/tests/fuzz/orn_fuzz_$t" -runs=0 "${folders[@]}" >"$out/fuzz-logs/$t.replay.log" 2>&1
}

fuzz() {
  local t=$1 dict work="$out/fuzz-corpus/$1" findings="$out/fuzz-findings/$1/"
  mkdir -p "$work" "$findings"
  local args=(-rss_limit_mb=2560 -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings")
  if [ -n "$runs" ]; then args+=(-runs="$runs"); else args+=(-max_total_time="$time_limit"); fi
  if [ "$fork" -gt 0 ]; then args+=(-fork="$fork"); fi
  dict=$(dictionary "$t")
  [ -n "$dict" ] && args+=(-dict="$dict")
  # New inputs go to the first folder only: the work folder, not the seeds.
  "$out/tests/fuzz/orn_fuzz_$t" "${args[@]}" "$work" "tests/fuzz/corpus/$t" >"$out/fuzz-logs/$t.log" 2>&1
}

mkdir -p "$out/fuzz-logs"
status=0
# Each target runs in the background and leaves its exit status in a file, so that a slot can be
# waited for without losing any target's result.
run_all() {
  local step=$1 t rc
  for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    rm -f "$out/fuzz-logs/$t.$step.rc"
    ( set +e; $step "$t"; echo $? >"$out/fuzz-logs/$t.$step.rc" ) &
  done
  wait || true
  for t in "${targets[@]}"; do
    rc=$(cat "$out/fuzz-logs/$t.$step.rc" 2>/dev/null || echo missing)
    if [ "$rc" != 0 ]; then
      status=1
      echo "fuzz $t: $step FAILED (log: $out/fuzz-logs/$t$([ "$step" = replay ] && echo .replay).log)" >&2
    fi
  done
}

run_all replay
if [ $replay_only = 0 ] && [ $status = 0 ]; then
  run_all fuzz
  for t in "${targets[@]}"; do
    log="$out/fuzz-logs/$t.log"
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    if [ "$fork" -gt 0 ]; then
      # The workers print their own statistics; the campaign's totals are on the parent's last
      # status line, "#<executions>: ... time: <seconds>s ..." (its exec/s is the last job's).
      execs=$(sed -n 's/^#\([0-9]*\): .*/\1/p' "$log" | tail -1)
      seconds=$(sed -n 's/^#[0-9]*: .* time: \([0-9]*\)s .*/\1/p' "$log" | tail -1)
      speed='?'
      if [ -n "$execs" ] && [ "${seconds:-0}" -gt 0 ]; then speed=$((execs / seconds)); fi
    fi
    found=$(find "$out/fuzz-findings/$t" -type f | wc -l)
    printf 'fuzz %-16s %12s executions %8s/s  %s findings\n' "$t" "${execs:-?}" "${speed:-?}" "$found"
  done
fi
if [ $status -ne 0 ]; then echo "scripts/fuzz.sh: FAILED" >&2; else echo "scripts/fuzz.sh: no findings"; fi
exit $status
