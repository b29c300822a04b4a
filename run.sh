#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc 2>/dev/null || echo 2)"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/app/veltrane ]; then
  exec build/app/veltrane "$@"
fi
if [ -x build/app/veltrane-convert ] && [ -f samples/sample-lists.iif ]; then
  mkdir -p out
  echo "No display found: converting the bundled samples with the batch converter."
  set +e
  build/app/veltrane-convert --export samples/sample-lists.iif --input samples/sample.qif \
    --output out/sample.iif --account "Visa Card" --unresolved guess --overwrite \
    --profile out/sample-profile.INI
  rc=$?
  set -e
  [ $rc -eq 0 ] && echo "Wrote out/sample.iif"
  echo "To open the window, run ./run.sh from a desktop session (or under xvfb-run)."
  exit $rc
fi
echo "The program is built, but the window is not available yet in this version."
