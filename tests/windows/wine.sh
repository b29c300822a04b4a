#!/bin/sh
# Runs a Windows program under Wine in the Wine prefix of the build folder
# (made once, on first use), with a home of its own there too: Wine writes
# nothing into the home of whoever runs it. Usage: wine.sh BUILD PROGRAM ARGS...
# WINE_HOME_DIR: where the prefix and its home are (BUILD/wine).
set -eu
build=$1
shift
root=${WINE_HOME_DIR:-$(cd "$build" && pwd)/wine}
mkdir -p "$root/home" "$root/cache" "$root/config" "$root/data"
export WINEPREFIX="$root/prefix" HOME="$root/home" XDG_CACHE_HOME="$root/cache" XDG_CONFIG_HOME="$root/config" \
  XDG_DATA_HOME="$root/data" WINEDEBUG=${WINEDEBUG:--all} \
  WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # Once, and one at a time: tests start in parallel.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot --init >/dev/null 2>&1 || true
      wineserver -w
    fi
  ) 9>"$root/prefix.lock"
fi
exec wine "$@"
