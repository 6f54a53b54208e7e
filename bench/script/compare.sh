#!/bin/sh
# Runs orn_bench_script and prints each of our paths against its hand-written Lua C API baseline
# (ratio = our time / baseline time; the goals are <= 1.1 for the per-frame update, <= 1.2 for the
# calls from Lua, and < 1.1 for the update with the debugger attached against without).
# Usage: bench/script/compare.sh [path/to/orn_bench_script] [extra benchmark flags]
set -eu
bench=${1:-build/release/bench/script/orn_bench_script}
[ $# -gt 0 ] && shift
json=$(mktemp)
trap 'rm -f "$json"' EXIT
# Interleaved repetitions: on a busy machine the load drifts, and a pair measured minutes apart
# would compare the drift rather than the code.
"$bench" --benchmark_repetitions=12 --benchmark_enable_random_interleaving=true \
         --benchmark_min_time=0.1 --benchmark_report_aggregates_only=true \
         --benchmark_out="$json" --benchmark_out_format=json "$@"
python3 - "$json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))["benchmarks"]
runs = {b["run_name"]: b for b in data if b.get("aggregate_name") == "median"}
pairs = [("BM_UpdateHandle", "BM_UpdateRaw", 1.1),
         ("BM_UpdateHandleDebugger", "BM_UpdateHandle", 1.1),
         ("BM_FreeFunction", "BM_FreeFunctionRaw", 1.2),
         ("BM_MethodPair", "BM_MethodPairRaw", 1.2),
         ("BM_VectorAdd", "BM_VectorAddRaw", 1.2)]
print("\n%-24s %-20s %10s %10s %7s %5s" % ("ours", "baseline", "ours ns", "base ns", "ratio", "goal"))
for ours, base, goal in pairs:
    if ours not in runs or base not in runs:
        print("%-24s %-20s   (missing)" % (ours, base)); continue
    ta, tb = runs[ours]["cpu_time"], runs[base]["cpu_time"]
    print("%-24s %-20s %10.1f %10.1f %7.3f %5.2f %s" % (ours, base, ta, tb, ta / tb, goal, "ok" if ta / tb <= goal else "MISSED"))
print("\npaired (alternating batches in one benchmark, robust against load drift):")
for name, goal in (("BM_PairedUpdate", 1.1), ("BM_PairedUpdateDebugger", 1.1), ("BM_PairedFreeFunction", 1.2),
                   ("BM_PairedMethodPair", 1.2), ("BM_PairedVectorAdd", 1.2), ("BM_PairedBudgetAllocator", 1.03),
                   ("BM_PairedWatchdog", None), ("BM_PairedWatchdogTightLoop", None)):
    if name in runs and "ratio" in runs[name]:
        r = runs[name]["ratio"]
        if goal is None:
            print("%-24s ratio %7.3f  (reported)" % (name, r))
        else:
            print("%-24s ratio %7.3f  goal %.2f %s" % (name, r, goal, "ok" if r <= goal else "MISSED"))
for name in ("BM_UpdateRaw", "BM_UpdateHandle", "BM_UpdateHandleDebugger"):
    if name in runs:
        r = runs[name]
        print("%-24s lua allocs/frame %.4f, operator new/frame %.4f" % (name, r.get("lua_allocs_per_frame", -1), r.get("new_per_frame", -1)))
PY
