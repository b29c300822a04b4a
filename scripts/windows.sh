#!/usr/bin/env bash
# The Windows batch converter: installs the cross tools, Wine and NSIS when
# they are missing, builds veltrane-convert.exe with mingw-w64 in
# build-windows/ (static: no DLL to ship), makes the setup and the zip there
# (Veltrane-<version>-setup.exe, Veltrane-<version>-win64.zip) and runs the
# Windows tests under Wine, among them the comparison with the Linux build
# (build/, made first when it is missing; VELTRANE_LINUX_BUILD names another).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh windows
build=build-windows
linux=${VELTRANE_LINUX_BUILD:-build}
jobs=4
if [ ! -x "$linux/app/veltrane-convert" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$jobs" --target veltrane-convert
fi
echo "== windows build =="
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DVELTRANE_LINUX_CONVERTER="$PWD/$linux/app/veltrane-convert" >/dev/null
cmake --build "$build" -j "$jobs"
echo "== windows packages =="
(cd "$build" && cpack -G NSIS >/dev/null && cpack -G ZIP >/dev/null && ls Veltrane-*-setup.exe Veltrane-*-win64.zip)
echo "== windows tests, under Wine =="
ctest --test-dir "$build" -j "$jobs" --output-on-failure
