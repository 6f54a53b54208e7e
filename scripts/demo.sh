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
source scripts/sample-lib.sh

bash scripts/deps.sh

build=${ORN_DEMO_BUILD:-build/demo-release}
out=${ORN_DEMO_OUT:-build/demo}
jobs=${ORN_JOBS:-$(nproc)}
echo "== building ($build)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORN_BUILD_TESTS=OFF -DORN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target orn
orn="$build/apps/orn/orn"

echo "== packing samples/demo into $out"
pack_sample

echo "== serving $out/server"
serve_sample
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
