#!/usr/bin/env bash
# Long forms of the hot update's crash-safety and soak runs (the test suite runs short ones):
# an update of ORN_CRASH_FILES files from the development server, killed with SIGKILL at
# ORN_CRASH_KILLS random moments and restarted until it converges; and a soak in which a fifth of
# the requests fail with every fault kind. Usage: scripts/crash_update.sh [build-folder]
set -euo pipefail
build="${1:-build/release}"
cd "$(dirname "$0")/.."
cmake --build "$build" --target orn_test_update_crash orn_update_child || echo "warning: the build failed; running the binaries already built" >&2
export ORN_CRASH_FILES="${ORN_CRASH_FILES:-300}"
export ORN_CRASH_KILLS="${ORN_CRASH_KILLS:-50}"
export ORN_CRASH_MIN_MS="${ORN_CRASH_MIN_MS:-150}"
export ORN_CRASH_MAX_MS="${ORN_CRASH_MAX_MS:-450}"
export ORN_CRASH_THROTTLE="${ORN_CRASH_THROTTLE:-262144}"
export ORN_SOAK_FILES="${ORN_SOAK_FILES:-300}"
exec "$build/tests/shell/update/crash/orn_test_update_crash"
