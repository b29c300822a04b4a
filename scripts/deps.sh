#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing
# (clang and libclang-rt-14-dev, which holds libFuzzer, for fuzz/run.sh;
# lintian, desktop-file-utils and appstream check the Debian package).
set -euo pipefail
pkgs=(build-essential cmake g++ qt6-base-dev libgtest-dev libgmock-dev libsqlite3-dev fonts-dejavu-core xvfb xauth
  clang libclang-rt-14-dev lintian desktop-file-utils appstream)
# Statements as banks send them: libofx (OFX/QFX, its DTD files come with it) and libcsv.
pkgs+=(libofx-dev libcsv-dev)
# scripts/windows.sh: the mingw-w64 cross compiler, Wine to run what it
# builds, NSIS for the setup, and GoogleTest's source to build for Windows.
if [ "${1:-}" = windows ]; then
  pkgs=(cmake g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 nsis googletest)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
cmd="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sh -c "$cmd"
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo sh -c "$cmd"
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with:  sudo sh -c '$cmd'" >&2
  exit 1
fi
