#!/usr/bin/env bash
# Load: N headless clients (`orn play --until-started`, each in its own fresh device folder) update
# from a real nginx on loopback, serving the packed sample with docs/nginx/orn-site.conf. Reports how
# many converged (reached the hot-fix code's Start with every file stored), the total time and the
# server's request count.
#
#   bench/load/clients.sh                 200 clients, at most min(16, cores) at a time
#   CLIENTS=50 PARALLEL=8 bench/load/clients.sh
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

work=$(mktemp -d /tmp/orn-load-XXXXXX)
trap 'kill $(cat "$work/nginx/nginx.pid" 2>/dev/null) 2>/dev/null || true; rm -rf "$work"' EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
base="http://127.0.0.1:$port/"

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
sed -e "s|listen [^;]*;|listen 127.0.0.1:$port;|" -e "s|root [^;]*;|root $work/www;|" docs/nginx/orn-site.conf \
  > "$work/nginx/orn-site.conf"
{
  [ "$(id -u)" = 0 ] && echo "user root;"
  echo "worker_processes auto; pid $work/nginx/nginx.pid; error_log $work/nginx/logs/error.log warn;"
  echo "events { worker_connections 4096; }"
  echo "http { access_log $work/nginx/logs/access.log;"
  for t in client_body proxy fastcgi uwsgi scgi; do echo "  ${t}_temp_path $work/nginx/$t;"; done
  echo "  include $work/nginx/orn-site.conf; }"
} > "$work/nginx/nginx.conf"
"$nginx" -p "$work/nginx/" -c "$work/nginx/nginx.conf"
for _ in $(seq 1 50); do curl -fs "${base}Version_Android.txt" >/dev/null && break; sleep 0.1; done

echo "== $clients clients, $parallel at a time, time limit ${limit}s"
start=$(date +%s.%N)
seq 1 "$clients" | xargs -P "$parallel" -I{} sh -c '
  "$0" play "$1/dev{}" --package "$1/package" --server "$2" --until-started --answer confirm \
    --fps 120 --timeout 120 --log "$1/dev{}.log" > "$1/dev{}.out" 2>&1
  echo $? > "$1/dev{}.rc"' "$orn" "$work" "$base" &
runner=$!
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
