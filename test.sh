#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice:
# once in the normal build and once under AddressSanitizer + UBSan; then
# builds the Windows batch converter and runs its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen

# The tests run in homes of their own; this proves that nothing of the real
# user's configuration changed while they ran.
user_config=${XDG_CONFIG_HOME:-$HOME/.config}
snapshot() {
  if [ -d "$user_config" ]; then
    find "$user_config" -printf '%p\t%y %s %T@ %m\n' 2>/dev/null | LC_ALL=C sort
  fi
}
before=$(snapshot)

# Each folder includes only folders below it (the build enforces it too).
echo "== include order =="
python3 scripts/imports.py --check

for preset in default asan; do
  echo "== $preset build =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset tests =="
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    ctest --preset "$preset" -j "$jobs"
done

echo "== fuzz targets, a few seconds each =="
./fuzz/run.sh 5

# The Windows build, cross-built and tested under Wine, after the Linux part
# whose converter it is compared with.
windows_started=$(date +%s)
./scripts/windows.sh
echo "The Windows part took $(( $(date +%s) - windows_started )) seconds."

after=$(snapshot)
if [ "$before" != "$after" ]; then
  echo "The tests changed the user's configuration folder $user_config:" >&2
  diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") | sed -n 's/^[<>] \([^\t]*\).*/  \1/p' | LC_ALL=C sort -u >&2
  exit 1
fi
echo "All tests passed."
