#!/usr/bin/env bash
# The full fault sweep: every file call of a batch run that learns names, made
# to fail with ENOSPC, EIO, EACCES and EXDEV, cut short and killed, one at a
# time, with the profile and the output checked after each. Builds into
# build-sweep/ (VELTRANE_SWEEP_BUILD names another folder, e.g. a sanitizer
# build) and passes its arguments to profile_sweep (default: --full).
#   fuzz/fault_sweep.sh [--full | --stride N] [--functions a,b] [--modes kill] [--verbose]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELTRANE_SWEEP_BUILD:-$PWD/build-sweep}
[ $# -gt 0 ] || set -- --full
./scripts/deps.sh
mkdir -p "$build"
{
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANE_QT=OFF
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target profile_sweep
} >"$build/sweep-build.log" 2>&1 || { tail -40 "$build/sweep-build.log" >&2; exit 1; }
exec "$build/tests/fault/profile_sweep" "$@"
