#!/bin/sh
# Runs orn_bench_crypto and prints each operation's speed relative to its reference tool
# (ratio = reference time / our time; above 1 means faster than the reference).
# Usage: bench/crypto/compare.sh [path/to/orn_bench_crypto] [extra benchmark flags]
set -eu
bench=${1:-build/bench/crypto/orn_bench_crypto}
[ $# -gt 0 ] && shift
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
         --benchmark_out="$json" --benchmark_out_format=json "$@"
python3 - "$json" <<'PY'
import json, sys
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
pairs = [("BM_MD5File", "BM_OpensslDgstMd5"),
         ("BM_EncryptDESFile", "BM_OpensslEncDes"),
         ("BM_EncryptDESBytes", "BM_OpensslEncDes"),
         ("BM_Compress", "BM_PythonZlibCompress"),
         ("BM_Decompress", "BM_PythonZlibDecompress")]
def key(name):
    return next((k for k in runs if k.split("/")[0] == name), None)
print("\n%-20s %-24s %10s %10s %7s" % ("ours", "reference", "ours ms", "ref ms", "ratio"))
for ours, ref in pairs:
    a, b = key(ours), key(ref)
    if a is None or b is None:
        print("%-20s %-24s   (missing)" % (ours, ref)); continue
    ta, tb = runs[a]["real_time"], runs[b]["real_time"]
    print("%-20s %-24s %10.1f %10.1f %7.2f" % (ours, ref, ta, tb, tb / ta))
PY
