#!/usr/bin/env bash
# Hot update pace, one run: the shell's update (a headless device paced at 60 frames per second, as
# a phone runs) against `curl --parallel --parallel-max 5` fetching the same files from the same
# server (nginx with docs/nginx/orn-site.conf), on loopback and over a link delayed 40 ms +- 10 ms
# each way between two network namespaces.
#
#   cases     1000 x 16 KiB, 10000 x 16 KiB, 20 x 8 MiB; each at the default pace (five slots, one
#             new download per frame) and at raised numbers (ORN_BENCH_RAISED)
#   memory    peak resident memory of a 500 MB update in files of up to 64 MiB (loopback)
#
# Prints the round trip measured on the delayed link and the machine's load, one line per case
# "<case> <settings> <ratio>x curl" (curl's time over the update's download phase), and the goal
# ratios last, as "ratio <case> <value>x":
#   .../ceiling    files per frame at the default pace over the rule's own ceiling of one (>= 0.95)
#   .../curl       the update over curl (>= 0.9: 8 MiB at the default pace, 1000 x 16 KiB raised)
#   .../scale      10000 files' download time over 1000 files' (<= 11)
#   500MB/memory   peak memory over 64 MB plus the slots' buffers (<= 1)
#
# Usage: bench/update/update_bench.sh [build-folder]   (a Release build; root for the delayed link,
# which needs Debian's vde2; ORN_BENCH_LINK=0 measures loopback only; ORN_BENCH_CASES lists the
# cases to run, default "1000x16KiB 10000x16KiB 20x8MiB memory"). ORN_BENCH_BASELINE=<build-folder>
# also runs another build's client (say, of the main branch) in every case of the same run, against
# the same server and the same curl figure; its lines are marked "baseline".
set -euo pipefail
build="$(realpath "${1:-build/release}")"
cd "$(dirname "$0")/../.."
here="$PWD/bench/update"
. "$here/delaylink.sh"
. "$here/release.sh"
child="$build/tests/shell/update/crash/orn_update_child"
cmake --build "$build" --target orn_update_child >/dev/null || echo "warning: the build failed; measuring the binaries already built" >&2
baseline="${ORN_BENCH_BASELINE:+$(realpath "$ORN_BENCH_BASELINE")}"
if [ -n "$baseline" ]; then
    cmake --build "$baseline" --target orn_update_child >/dev/null ||
        echo "warning: the baseline build failed; measuring its binaries already built" >&2
fi
fps="${ORN_BENCH_FPS:-60}"
raised="${ORN_BENCH_RAISED:---slots 32 --starts 32}"
# What one slot holds beyond the shared heap while it downloads: the transfer's receive buffer.
slot_buffer=$((512 * 1024))
use_link="${ORN_BENCH_LINK:-1}"
cases="${ORN_BENCH_CASES:-1000x16KiB 10000x16KiB 20x8MiB memory}"
wanted() { [[ " $cases " == *" $1 "* ]]; }
work="$(mktemp -d /tmp/orn-update-bench.XXXXXX)"
cleanup() { nginx_stop; link_down; rm -rf "$work"; }
trap cleanup EXIT

if [ "$use_link" = 1 ]; then
    link_require
    link_up 1 40 10
fi

now() { date +%s.%N; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# update_run <child> <run-prefix...> -- <child args...>: prints download seconds, download frames,
# peak KiB.
update_run() {
    local program="$1" prefix=()
    shift
    while [ "$1" != "--" ]; do prefix+=("$1"); shift; done
    shift
    rm -rf "$work/device"
    # What earlier runs wrote must not be flushed to the disk inside this one's final manifest write.
    sync
    "${prefix[@]}" /usr/bin/time -f "%M" -o "$work/rss" "$program" "$work/device" "$@" \
        >"$work/child.out" 2>"$work/child.log" || { echo "update failed: $(tail -3 "$work/child.log")" >&2; return 1; }
    local phase frames
    phase="$(sed -n 's/.*download phase \([0-9.e-]*\) s.*/\1/p' "$work/child.out")"
    frames="$(sed -n 's/.* in \([0-9]*\) frames.*/\1/p' "$work/child.out")"
    echo "${phase:-0} ${frames:-0} $(cat "$work/rss")"
}

# curl_run <run-prefix...> -- <release-root> <base-url>: the release's files with five parallel
# transfers; the best of two runs, in seconds.
curl_run() {
    local prefix=()
    while [ "$1" != "--" ]; do prefix+=("$1"); shift; done
    shift
    local root="$1" base="$2"
    : >"$work/curl.cfg"
    tail -n +2 "$root/res/1/ABFiles.txt" | cut -d'|' -f1 | while read -r name; do
        [ -n "$name" ] && printf 'url = "%sres/1/%s"\noutput = "%s/curl/%s"\n' "$base" "$name" "$work" "${name//\//_}" >>"$work/curl.cfg"
    done
    local best="" t0 t1 s
    for _ in 1 2; do
        rm -rf "$work/curl" && mkdir -p "$work/curl"
        t0="$(now)"
        "${prefix[@]}" curl --parallel --parallel-max 5 -s -S -f -K "$work/curl.cfg" 2>"$work/curl.log"
        t1="$(now)"
        s="$(echo "$t1 - $t0" | bc)"
        if [ -z "$best" ] || [ "$(echo "$s < $best" | bc)" = 1 ]; then best="$s"; fi
    done
    echo "$best"
}

declare -A result
lines=()
ratios=()
details=()

# bench_case <place> <label> <count> <size>
bench_case() {
    local place="$1" label="$2" count="$3" size="$4"
    local root="$work/srv-$label" host port=18080 client=() server=()
    if [ "$place" = loopback ]; then host=127.0.0.1; port=$((18000 + RANDOM % 1000)); else
        host=10.77.0.1; client=(ip netns exec "${link_ns}c1"); server=(ip netns exec "${link_ns}srv"); fi
    local base="http://$host:$port/"
    rm -rf "$root"
    make_release "$root" "$base" $(for _ in $(seq "$count"); do echo "$size"; done)
    nginx_start "$work/nginx" "$root" "$host" "$port" 2 "${server[@]}"
    local curl_s; curl_s="$(curl_run "${client[@]}" -- "$root" "$base")"
    local name="$place/$label" settings args phase frames kib which program mark
    for settings in default raised; do
        if [ "$settings" = default ]; then args=(--slots 5 --starts 1); else read -r -a args <<<"$raised"; fi
        for which in build ${baseline:+baseline}; do
            if [ "$which" = build ]; then program="$child"; mark=""; else
                program="$baseline/tests/shell/update/crash/orn_update_child"; mark=" baseline"; fi
            read -r phase frames kib < <(update_run "$program" "${client[@]}" -- "$base" 900 --fps "$fps" "${args[@]}")
            local ratio; ratio="$(echo "$curl_s / $phase" | bc -l)"
            local text; text="slots=${args[1]},starts=${args[3]}"
            lines+=("$(printf '%s %s %.3fx curl%s' "$name" "$text" "$ratio" "$mark")")
            details+=("$(printf '# %-26s %-18s update %8.3f s in %6d frames (%.3f files/frame, peak %d MB)  curl %8.3f s  load %s%s' \
                "$name" "$text" "$phase" "$frames" "$(echo "($count + 1) / $frames" | bc -l)" $((kib / 1024)) "$curl_s" "$(load)" "$mark")")
            [ "$which" = build ] || continue
            result["$name/$settings/time"]="$phase"
            result["$name/$settings/curl"]="$ratio"
            result["$name/$settings/perframe"]="$(echo "($count + 1) / $frames" | bc -l)"
        done
    done
    nginx_stop
    rm -rf "$root"
}

places=(loopback)
[ "$use_link" = 1 ] && places+=(delayed)
rtt_before=""
[ "$use_link" = 1 ] && rtt_before="$(link_rtt 1 20)"
load_before="$(load)"
for place in "${places[@]}"; do
    wanted 1000x16KiB && bench_case "$place" 1000x16KiB 1000 16384
    wanted 10000x16KiB && bench_case "$place" 10000x16KiB 10000 16384
    wanted 20x8MiB && bench_case "$place" 20x8MiB 20 8388608
done

if wanted memory; then
    # 500 MB in files of up to 64 MiB: six of 64 MiB, then smaller ones.
    sizes=$(python3 -c "
import random; random.seed(3)
s=[64<<20]*6; rest=500_000_000-sum(s)
while rest>0:
    n=min(rest, random.choice([1<<20, 4<<20, 16<<20, 32<<20])); s.append(n); rest-=n
print(' '.join(map(str,s)))")
    mem_root="$work/srv-mem"
    make_release "$mem_root" "http://127.0.0.1:18999/" $sizes
    nginx_start "$work/nginx" "$mem_root" 127.0.0.1 18999 2
    read -r mem_s _ mem_kib < <(update_run "$child" -- "http://127.0.0.1:18999/" 900 --fps "$fps" --slots 5 --starts 1)
    nginx_stop
    mem_budget=$((64 * 1000 * 1000 + 5 * slot_buffer))
    details+=("$(printf '# 500MB (files <= 64 MiB)        slots=5,starts=1    update %8.3f s  peak RSS %d MB  budget %d MB (64 MB + 5 x %d KiB)' \
        "$mem_s" $((mem_kib * 1024 / 1000000)) $((mem_budget / 1000000)) $((slot_buffer / 1024)))")
fi

[ "$use_link" = 1 ] && echo "# delayed link round trip (ms, min avg max): before $rtt_before, after $(link_rtt 1 20)"
echo "# machine: $(nproc) cores, load average before $load_before, after $(load); frames paced at $fps per second"
printf '%s\n' "${details[@]}"
printf '%s\n' "${lines[@]}"
have() { [ -n "${result[$1]:-}" ]; }
for place in "${places[@]}"; do
    for c in 1000x16KiB 10000x16KiB; do
        have "$place/$c/default/perframe" &&
            printf 'ratio %s/%s/default/ceiling %.3fx\n' "$place" "$c" "${result[$place/$c/default/perframe]}"
    done
    have "$place/20x8MiB/default/curl" &&
        printf 'ratio %s/20x8MiB/default/curl %.3fx\n' "$place" "${result[$place/20x8MiB/default/curl]}"
    have "$place/1000x16KiB/raised/curl" &&
        printf 'ratio %s/1000x16KiB/raised/curl %.3fx\n' "$place" "${result[$place/1000x16KiB/raised/curl]}"
    for settings in default raised; do
        have "$place/10000x16KiB/$settings/time" && have "$place/1000x16KiB/$settings/time" &&
            printf 'ratio %s/10000-vs-1000/%s/scale %.3fx\n' "$place" "$settings" \
                "$(echo "${result[$place/10000x16KiB/$settings/time]} / ${result[$place/1000x16KiB/$settings/time]}" | bc -l)"
    done
done
wanted memory && printf 'ratio 500MB/memory %.3fx\n' "$(echo "$mem_kib * 1024 / $mem_budget" | bc -l)"
true
