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
  # A fresh copy each time, so every run starts from the same remembered names
  # and nothing counts as converted before.
  cp samples/sample-profile.INI out/sample-profile.INI
  rm -f out/sample-profile.ledger.sqlite
  set +e
  build/app/veltrane-convert --export samples/sample-lists.iif --input samples/sample.qif \
    --output out/sample.iif --account "Visa Card" --unresolved guess --overwrite \
    --profile out/sample-profile.INI
  rc=$?
  set -e
  if [ $rc -eq 0 ]; then
    echo
    echo "== out/sample.iif =="
    tr -d '\r' < out/sample.iif
    echo
    echo "Choose the names yourself:  build/app/veltrane-convert --export samples/sample-lists.iif \\"
    echo "    --input samples/sample.qif --output out/mine.iif --account \"Visa Card\" --unresolved ask \\"
    echo "    --profile out/sample-profile.INI"
  fi
  echo "To open the window, run ./run.sh in a desktop session (or over ssh -X), or start build/app/veltrane there."
  exit $rc
fi
echo "The program is built, but the window is not available yet in this version."
