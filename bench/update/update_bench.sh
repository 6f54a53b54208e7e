#!/usr/bin/env bash
# Hot update throughput and memory, one run each, on loopback against the development server:
#   1. 1,000 files of 64 KiB and 2. 20 files of 8 MiB, fetched by the shell's update (five download
#      slots, digests, atomic stores, manifest writes) and by `curl --parallel --parallel-max 5`
#      from the same server; the ratio is curl's time over the update's (goal: >= 0.9).
#   3. Peak resident memory of an update of 500 MB in files of up to 64 MiB
#      (goal: <= 5 x the largest file + 64 MB).
# Usage: bench/update/update_bench.sh [build-folder]   (a RelWithDebInfo or Release build)
set -euo pipefail
build="$(realpath "${1:-build/release}")"
cd "$(dirname "$0")/../.."
orn="$build/apps/orn/orn"
child="$build/tests/shell/update/crash/orn_update_child"
cmake --build "$build" --target orn orn_update_child >/dev/null || echo "warning: the build failed; measuring the binaries already built" >&2
work="$(mktemp -d /tmp/orn-update-bench.XXXXXX)"
server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# make_server <folder> <count> <size-spec...>: files of the given sizes (bytes), a one-table
# configuration database, the manifest, its signature and the version record.
make_server() {
    python3 - "$@" <<'PY'
import hashlib, os, sqlite3, sys, zlib, json
folder, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]
os.makedirs(folder, exist_ok=True)
lines = ["1|bench"]
def add(name, data):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f: f.write(data)
    lines.append(f"{name}|{hashlib.md5(data).hexdigest()}|{len(data)}")
for i, size in enumerate(sizes):
    add(f"res/f{i:04d}.bundle", os.urandom(size))
db = os.path.join(folder, "config.db")
c = sqlite3.connect(db); c.execute("create table item (id integer primary key, name text)"); c.execute("insert into item (name) values ('a')"); c.commit(); c.close()
add("Config", zlib.compress(open(db, "rb").read(), 9)); os.remove(db)
open(os.path.join(folder, "ABFiles.txt"), "w").write("\n".join(lines) + "\n")
json.dump({"Platform": "Android", "AppVersion": "1.0", "ResVersion": 1}, open(os.path.join(folder, "Version.json"), "w"))
PY
    # Signed with the development key, as `orn pack` signs a server's manifest.
    openssl pkeyutl -sign -rawin -inkey samples/demo/keys/dev-signing-key.pem -in "$1/ABFiles.txt" |
        python3 -c 'import sys; print(sys.stdin.buffer.read().hex())' > "$1/ABFiles.txt.sig"
}

start_server() {
    "$orn" serve "$1" --port 0 >"$work/serve.out" 2>"$work/serve.log" &
    server_pid=$!
    for _ in $(seq 100); do grep -q "serving" "$work/serve.out" 2>/dev/null && break; sleep 0.05; done
    base="$(sed -n 's/.* at \(http[^ ]*\)$/\1/p' "$work/serve.out")"
}
stop_server() { kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=""; }

now() { date +%s.%N; }

# update_run: the shell's update into a fresh device; prints the whole run's seconds, the download
# phase's seconds (comparison done to last file stored, as the child reports it) and peak KiB.
update_run() {
    rm -rf "$work/device"
    local t0 t1
    t0="$(now)"
    /usr/bin/time -f "%M" -o "$work/rss" "$child" "$work/device" "$base" 600 >"$work/child.out" 2>"$work/child.log"
    t1="$(now)"
    local phase; phase="$(sed -n 's/.*download phase \([0-9.e-]*\) s.*/\1/p' "$work/child.out")"
    echo "$(echo "$t1 - $t0" | bc) ${phase:-0} $(cat "$work/rss")"
}

# curl_run <folder>: the same files with five parallel transfers.
curl_run() {
    rm -rf "$work/curl" && mkdir -p "$work/curl"
    : >"$work/curl.cfg"
    tail -n +2 "$1/ABFiles.txt" | cut -d'|' -f1 | while read -r name; do
        [ -n "$name" ] && printf 'url = "%s%s"\noutput = "%s/%s"\n' "$base" "$name" "$work/curl" "${name//\//_}" >>"$work/curl.cfg"
    done
    local t0 t1
    t0="$(now)"
    curl --parallel --parallel-max 5 -s -S -f -K "$work/curl.cfg" 2>"$work/curl.log"
    t1="$(now)"
    echo "$t1 - $t0" | bc
}

bench_case() {
    local label="$1" case_name="$2"; shift 2
    make_server "$work/$label" "$@"
    start_server "$work/$label"
    read -r total_s update_s update_kib < <(update_run)
    curl_s="$(curl_run "$work/$label")"
    stop_server
    local bytes; bytes=$(du -sb "$work/$label" | cut -f1)
    printf '%-16s downloads %6.3f s (%6.1f MB/s)  curl %6.3f s (%6.1f MB/s)  ratio %.2f  | whole check %6.3f s  peak RSS %d MB\n' \
        "$label" "$update_s" "$(echo "$bytes / $update_s / 1000000" | bc -l)" "$curl_s" \
        "$(echo "$bytes / $curl_s / 1000000" | bc -l)" "$(echo "$curl_s / $update_s" | bc -l)" "$total_s" $((update_kib / 1024))
    ratios+=("$(printf 'ratio %s %.3fx' "$case_name" "$(echo "$curl_s / $update_s" | bc -l)")")
}
ratios=()

bench_case "1000 x 64 KiB" files_1000x64KiB $(for _ in $(seq 1000); do echo 65536; done)
bench_case "20 x 8 MiB" files_20x8MiB $(for _ in $(seq 20); do echo 8388608; done)

# 500 MB in files of up to 64 MiB: six of 64 MiB, then smaller ones.
sizes=$(python3 -c "
s=[64<<20]*6
rest=500_000_000-sum(s)
import random; random.seed(3)
while rest>0:
    n=min(rest, random.choice([1<<20, 4<<20, 16<<20, 32<<20])); s.append(n); rest-=n
print(' '.join(map(str,s)))")
make_server "$work/mem" $sizes
start_server "$work/mem"
read -r mem_s _ mem_kib < <(update_run)
stop_server
largest=$((64 << 20))
goal_mb=$(( (5 * largest) / 1000000 + 64 ))
printf '%-26s update %7.3f s   peak RSS %d MB (goal <= %d MB: 5 x 64 MiB + 64 MB)\n' "500 MB, files <= 64 MiB" \
    "$mem_s" $((mem_kib * 1024 / 1000000)) "$goal_mb"
# The goal ratios last, one per case: curl's time over the update's (>= 0.9), the peak over its bound.
printf '%s\n' "${ratios[@]}"
printf 'ratio memory_500MB %.3fx\n' "$(echo "$mem_kib * 1024 / 1000000 / $goal_mb" | bc -l)"
