#!/bin/sh
# The task runtime of this tree against the one of an earlier revision, in one run: both
# orn_bench_tasks programs are built in Release and run in turns on the same core, and each
# CTask figure is shown as a multiple of the bare-coroutine baseline measured by the same program
# in the same round, so that machine load shifts both sides alike.
#
# Usage: bench/tasks/compare.sh [REVISION] [ROUNDS]
#   REVISION  what to compare against (default a658223, the runtime before its speed work)
#   ROUNDS    turns of each program (default 3); the medians over all turns are printed
# Builds in build/compare-tasks/{this,base}; the revision is checked out there as a worktree.
set -eu
rev=${1:-a658223}
rounds=${2:-3}
root=$(git rev-parse --show-toplevel)
work="$root/build/compare-tasks"
mkdir -p "$work"
cd "$root"

if [ ! -d "$work/base-src/.git" ] && [ ! -f "$work/base-src/.git" ]; then
    git worktree add --detach "$work/base-src" "$rev" >/dev/null
else
    git -C "$work/base-src" checkout --detach -q "$rev"
fi

build() {  # source folder, build folder
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$2" --target orn_bench_tasks >/dev/null
}
echo "building this tree and $rev ..."
build "$root" "$work/this"
build "$work/base-src" "$work/base"

filter='Await_Finished|Await_NextFrameTask|Frame_NextFrameWaiters|WaitForAll'
cpu=$(($(nproc) - 1))
out="$work/results"
rm -rf "$out" && mkdir -p "$out"
i=1
while [ "$i" -le "$rounds" ]; do
    for side in base this; do
        taskset -c "$cpu" "$work/$side/bench/tasks/orn_bench_tasks" --benchmark_filter="$filter" \
            --benchmark_out="$out/$side-$i.json" --benchmark_out_format=json >/dev/null 2>&1
    done
    i=$((i + 1))
done

python3 - "$out" "$rev" <<'PY'
import glob, json, statistics, sys
out, rev = sys.argv[1], sys.argv[2]
def load(side):
    # per round: {name: cpu_time}; ratios are taken within a round, then the median over rounds
    rounds = []
    for path in sorted(glob.glob(f"{out}/{side}-*.json")):
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}
        rounds.append({b["name"]: b["cpu_time"] * scale[b["time_unit"]]
                       for b in json.load(open(path))["benchmarks"]})
    return rounds
cases = [("await of a finished task", "BM_Await_Finished"),
         ("await of a task finished next frame", "BM_Await_NextFrameTask"),
         ("frame of 10,000 next-frame waiters", "BM_Frame_NextFrameWaiters_{}/10000"),
         ("frame of 1,000 next-frame waiters", "BM_Frame_NextFrameWaiters_{}/1000"),
         ("WaitForAll over 100 children", "BM_WaitForAll_100")]
def names(pattern):
    if "{}" in pattern:
        return pattern.format("CTask"), pattern.format("Baseline")
    return pattern + "_CTask", pattern + "_Baseline"
print(f"\nCPU time per benchmark iteration; 'x' = CTask / bare coroutines of the same round")
print(f"{'case':40} {rev + ' (us)':>14} {'x':>6} {'this (us)':>12} {'x':>6} {'speed-up':>9}")
sides = {s: load(s) for s in ("base", "this")}
for label, pattern in cases:
    ours, bare = names(pattern)
    row = []
    for side in ("base", "this"):
        runs = [r for r in sides[side] if ours in r and bare in r]
        if not runs:
            row.append(None); continue
        row.append((statistics.median(r[ours] for r in runs),
                    statistics.median(r[ours] / r[bare] for r in runs)))
    if None in row:
        print(f"{label:40} (missing)"); continue
    (tb, xb), (tt, xt) = row
    print(f"{label:40} {tb:14.1f} {xb:6.2f} {tt:12.1f} {xt:6.2f} {tb / tt:8.2f}x")
PY
