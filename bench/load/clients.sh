#!/usr/bin/env bash
# Load: N headless clients (`orn play --until-started`, each in its own fresh device folder) update
# from a real nginx on loopback, serving the packed sample with docs/nginx/orn-site.conf. Reports how
# many converged (reached the hot-fix code's Start with every file stored), the total time and the
# server's request count.
#
#   bench/load/clients.sh                 200 clients, at most min(16, cores) at a time
#   CLIENTS=50 PARALLEL=8 bench/load/clients.sh
#   LINK=delayed bench/load/clients.sh    the same through links delayed 40 ms +- 10 ms each way:
#                                         nginx in a namespace of its own, the clients spread over
#                                         HOSTS (default 8) client namespaces, each behind its own
#                                         delayed link (bench/update/delaylink.sh; root and vde2);
#                                         PARALLEL defaults to 50 and FPS to 60 there (120 on
#                                         loopback); the round trip is measured before and during
#                                         the load
#
# Needs a Release build of orn (scripts/demo.sh makes one in build/demo-release) and nginx.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

clients=${CLIENTS:-200}
cores=$(nproc)
parallel=${PARALLEL:-$(( cores < 16 ? cores : 16 ))}
limit=${TIME_LIMIT:-1200}
orn=${ORN:-build/demo-release/apps/orn/orn}
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$orn" ] || { echo "no orn at $orn: run scripts/demo.sh first or set ORN" >&2; exit 1; }
[ -x "$nginx" ] || { echo "nginx is not installed (scripts/deps.sh installs it)" >&2; exit 1; }

link=${LINK:-loopback}
hosts=${HOSTS:-8}
fps=${FPS:-120}
server_run=()
if [ "$link" = delayed ]; then
  . bench/update/delaylink.sh
  link_require
  parallel=${PARALLEL:-50}
  fps=${FPS:-60}
fi

work=$(mktemp -d /tmp/orn-load-XXXXXX)
cleanup() {
  kill $(cat "$work/nginx/nginx.pid" 2>/dev/null) 2>/dev/null || true
  [ "$link" = delayed ] && link_down
  rm -rf "$work"
}
trap cleanup EXIT
if [ "$link" = delayed ]; then
  link_up "$hosts" 40 10
  host=10.77.0.1
  port=8080
  server_run=(ip netns exec "${link_ns}srv")
  echo "== $hosts client hosts behind delayed links; round trip (ms, min avg max): $(link_rtt 1 20)"
else
  host=127.0.0.1
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
fi
base="http://$host:$port/"

echo "== packing the sample (package version 1, release 2)"
mkdir -p "$work/package/Resources" "$work/www/res"
"$orn" pack samples/demo/content --streaming-assets "$work/package/StreamingAssets" --res-version 1 >/dev/null
"$orn" pack samples/demo/content --server "$work/www/res/2" --res-version 2 --tables samples/demo/tables \
  --hotfix samples/demo/hotfix --signing-key samples/demo/keys/dev-signing-key.pem >/dev/null
cp -r shell/update/resources/VersionCheck "$work/package/Resources/"
cp -r samples/demo/package/Resources/. "$work/package/Resources/"
python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); r["ResURL"]=sys.argv[2]; print(json.dumps(r))' \
  "$work/www/res/2/Version.json" "${base}res/2/" > "$work/www/Version_Android.txt"

echo "== nginx on $base"
mkdir -p "$work/nginx/logs"
sed -e "s|listen [^;]*;|listen $host:$port;|" -e "s|root [^;]*;|root $work/www;|" docs/nginx/orn-site.conf \
  > "$work/nginx/orn-site.conf"
{
  [ "$(id -u)" = 0 ] && echo "user root;"
  echo "worker_processes auto; pid $work/nginx/nginx.pid; error_log $work/nginx/logs/error.log warn;"
  echo "events { worker_connections 4096; }"
  echo "http { access_log $work/nginx/logs/access.log;"
  for t in client_body proxy fastcgi uwsgi scgi; do echo "  ${t}_temp_path $work/nginx/$t;"; done
  echo "  include $work/nginx/orn-site.conf; }"
} > "$work/nginx/nginx.conf"
"${server_run[@]}" "$nginx" -p "$work/nginx/" -c "$work/nginx/nginx.conf"
for _ in $(seq 1 50); do "${server_run[@]}" curl -fs "${base}Version_Android.txt" >/dev/null && break; sleep 0.1; done

echo "== $clients clients, $parallel at a time, time limit ${limit}s, load average $(cut -d' ' -f1-3 /proc/loadavg)"
start=$(date +%s.%N)
# Client i runs in client host (i mod hosts) + 1 over the delayed link, else where this script runs.
seq 1 "$clients" | xargs -P "$parallel" -I{} sh -c '
  prefix=""
  [ "$3" = delayed ] && prefix="ip netns exec $4c$(( {} % $5 + 1 ))"
  $prefix "$0" play "$1/dev{}" --package "$1/package" --server "$2" --until-started --answer confirm \
    --fps $6 --timeout 300 --log "$1/dev{}.log" > "$1/dev{}.out" 2>&1
  echo $? > "$1/dev{}.rc"' "$orn" "$work" "$base" "$link" "${link_ns:-}" "$hosts" "$fps" &
runner=$!
if [ "$link" = delayed ]; then
  ( sleep 3; echo "== round trip under load (ms, min avg max): $(link_rtt 1 20), load average $(cut -d' ' -f1-3 /proc/loadavg)" ) &
fi
( sleep "$limit"; kill $runner 2>/dev/null ) & watchdog=$!
wait $runner || true
kill $watchdog 2>/dev/null || true
end=$(date +%s.%N)

converged=0
for i in $(seq 1 "$clients"); do
  [ "$(cat "$work/dev$i.rc" 2>/dev/null)" = 0 ] || continue
  grep -q '^2|' "$work/dev$i/data/Android/ABFiles.txt" 2>/dev/null && converged=$((converged + 1))
done
requests=$(wc -l < "$work/nginx/logs/access.log")
python3 -c 'import sys; c,n,s,e,r=sys.argv[1:]; print(f"converged: {c}/{n}\ntotal time: {float(e)-float(s):.1f} s\nrequests served: {r} ({int(r)/int(n):.1f} per client)")' \
  "$converged" "$clients" "$start" "$end" "$requests"
[ "$converged" = "$clients" ]
