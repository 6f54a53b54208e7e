#!/usr/bin/env bash
# The README's run command: installs what is missing, builds, packs the sample game, serves it on a
# free loopback port and plays it in a fresh device folder through the whole hot update into the
# hot-fix code's Start. Run it again with ORN_DEMO_KEEP=1 to play the same device once more (a warm
# start: nothing to download).
#
#   scripts/demo.sh                  fresh device, update, start, screenshot
#   ORN_DEMO_KEEP=1 scripts/demo.sh  the same device again
#   ORN_DEMO_ARGS="--lang ja" scripts/demo.sh   extra options for `orn play`
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/deps.sh

build=${ORN_DEMO_BUILD:-build/demo-release}
out=${ORN_DEMO_OUT:-build/demo}
jobs=${ORN_JOBS:-$(nproc)}
echo "== building ($build)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORN_BUILD_TESTS=OFF -DORN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target orn
orn="$build/apps/orn/orn"

echo "== packing samples/demo into $out"
rm -rf "$out/package" "$out/server"
mkdir -p "$out/package/Resources"
# The application package ships the content of resource version 1; the server offers version 2 with
# the signed hot-fix package and the configuration database, which the first start downloads.
"$orn" pack samples/demo/content --streaming-assets "$out/package/StreamingAssets" --res-version 1
"$orn" pack samples/demo/content --server "$out/server" --res-version 2 \
  --tables samples/demo/tables \
  --hotfix samples/demo/hotfix --signing-key samples/demo/keys/dev-signing-key.pem --hotfix-symbols
# Built-in resources: the shell's update screen and texts, and the sample's profiles and startup scene.
cp -r shell/update/resources/VersionCheck "$out/package/Resources/"
cp -r samples/demo/package/Resources/. "$out/package/Resources/"

echo "== serving $out/server"
port_file=$(mktemp)
"$orn" serve "$out/server" --port 0 >"$out/serve.log" 2>&1 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true; rm -f "$port_file"' EXIT
url=""
for _ in $(seq 1 100); do
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$out/serve.log" | head -n 1 || true)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "orn serve did not start:" >&2; cat "$out/serve.log" >&2; exit 1; }
echo "   $url"

device="$out/device"
if [ "${ORN_DEMO_KEEP:-0}" != 1 ]; then rm -rf "$device"; fi
echo "== playing in $device"
set +e
# shellcheck disable=SC2086
# The scripted touches play the lobby (the language toggle twice, then Start) and hold the stick
# in the arena; the screenshot is taken with the hero behind the wall.
"$orn" play "$device" --package "$out/package" --server "$url" --until-started --after-start 590 --answer confirm \
  --sdk-answers samples/demo/sdk-answers.json --touches samples/demo/touches/arena-portrait.json \
  --log "$out/play.log" --screenshot "$out/screenshot.png" --frames 1500 --timeout 120 ${ORN_DEMO_ARGS:-}
rc=$?
set -e
echo
echo "log:        $out/play.log"
echo "screenshot: $out/screenshot.png"
echo "server log: $out/serve.log"
exit $rc
