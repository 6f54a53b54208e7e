#!/usr/bin/env bash
# Draws the README's pictures of the sample game again, each from a real run of `orn play` against
# `orn serve` (the same build, packing and serving as scripts/demo.sh):
#
#   docs/pictures/update-portrait-zh-dialog.png  the update screen with its dialog open (Chinese), drawn
#                                            by the update screen's picture test once the dialog has
#                                            scaled in (a run of orn play stops at the dialog's first frame)
#   docs/pictures/demo-lobby.png             the lobby after the hot update (portrait)
#   docs/pictures/demo-lobby-ja.png          the lobby after a tap on its language toggle
#   docs/pictures/demo-arena.png             the arena, the hero steered by the scripted stick (portrait)
#   docs/pictures/demo-arena-landscape.png   the arena on a phone held sideways
#   docs/pictures/demo-arena-walk.png        about three seconds of the arena, an animated PNG
#
#   scripts/pictures.sh                      into docs/pictures
#   ORN_PICTURES_OUT=/tmp/p scripts/pictures.sh
#   ORN_ORN=build/release/apps/orn/orn scripts/pictures.sh   with an orn already built
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/sample-lib.sh

out=${ORN_DEMO_OUT:-build/pictures}
pictures=${ORN_PICTURES_OUT:-docs/pictures}
if [ -n "${ORN_ORN:-}" ]; then
  orn=$ORN_ORN
  update_test=${ORN_UPDATE_TEST:-$(dirname "$ORN_ORN")/../../tests/shell/update/orn_test_shell_update}
else
  bash scripts/deps.sh
  build=${ORN_PICTURES_BUILD:-build/pictures-release}
  jobs=${ORN_JOBS:-$(nproc)}
  echo "== building ($build)"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORN_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target orn orn_test_shell_update
  orn="$build/apps/orn/orn"
  update_test="$build/tests/shell/update/orn_test_shell_update"
fi

echo "== packing samples/demo into $out"
mkdir -p "$pictures"
pack_sample >/dev/null
serve_sample

# play <name> <fresh|warm> [orn play options...]: one run in the device folder $out/<device>.
play() {
  local name=$1 device=$2
  shift 2
  echo "== $name"
  "$orn" play "$out/$device" --package "$out/package" --server "$url" \
    --sdk-answers samples/demo/sdk-answers.json --log "$out/$name.log" --timeout 120 "$@" >"$out/$name.out" 2>&1
}
fresh() { rm -rf "$out/$1"; }

echo "== update-dialog"
rm -rf "$out/update-pictures"
ORN_PICTURES_DIR="$out/update-pictures" "$update_test" --gtest_filter='UpdateScreenPicture*' >"$out/update-dialog.out" 2>&1
cp "$out/update-pictures/update-portrait-zh-dialog.png" "$pictures/"

fresh phone
play lobby phone --answer confirm --until-started --after-start 150 --screenshot "$pictures/demo-lobby.png"
play lobby-ja phone --until-started --after-start 150 --touches samples/demo/touches/lobby-japanese.json \
  --screenshot "$pictures/demo-lobby-ja.png"
# The hero walks behind the wall at about 8 s after the start: the count has risen, the wall is
# see-through and the NPC has gone round the rock.
play arena phone --until-started --after-start 590 --touches samples/demo/touches/arena-portrait.json \
  --screenshot "$pictures/demo-arena.png"
play arena-walk phone --until-started --after-start 520 --touches samples/demo/touches/arena-portrait.json \
  --record "$pictures/demo-arena-walk.png" --record-from 340 --record-frames 180 --record-every 6

fresh phone-sideways
play arena-landscape phone-sideways --profile samples/demo/devices/landscape.json --answer confirm \
  --until-started --after-start 560 --touches samples/demo/touches/arena-landscape.json \
  --screenshot "$pictures/demo-arena-landscape.png"

echo
echo "pictures in $pictures (logs in $out)"
