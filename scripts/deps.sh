#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Safe to run again: packages already present are skipped.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git python3 openssl
  libsqlite3-dev zlib1g-dev libssl-dev libcurl4-openssl-dev libzip-dev
  nlohmann-json3-dev libfmt-dev libglm-dev liblua5.4-dev libbullet-dev
  librecast-dev libcpp-httplib-dev libcli11-dev libtinygltf-dev libvorbis-dev
  libstb-dev libprotobuf-dev protobuf-compiler
  libcairo2-dev libpango1.0-dev fonts-noto-cjk
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libfuzzer-14-dev libclang-rt-14-dev clang-format
  nginx curl strace
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
