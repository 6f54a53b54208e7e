#!/usr/bin/env bash
# The layering check: configures build/layers (libraries only, no compiling) so that CMake's file
# API and graphviz output describe every target and its links, then scripts/layers.py fails on a dependency cycle or on a file that
# includes a header of a target its own target does not depend on. --order prints the targets from
# the lowest up (the order docs/architecture.md shows).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
dir=build/layers
mkdir -p "$dir/.cmake/api/v1/query"
touch "$dir/.cmake/api/v1/query/codemodel-v2"
rm -rf "$dir/graph"
mkdir -p "$dir/graph"
cmake -S . -B "$dir" -G Ninja -DORN_BUILD_TESTS=OFF -DORN_BUILD_BENCH=OFF --graphviz="$dir/graph/targets.dot" >/dev/null
exec python3 scripts/layers.py "$dir" "$dir/graph/targets.dot" "$@"
