#!/bin/sh
# Runs one test program with a home of its own: HOME, the XDG folders, the
# temporary folder and the profile folder all point into a fresh folder that
# is removed afterwards, so no test reads or writes the files of whoever runs
# the suite. CTest starts every test through this script.
root=${VELTRANE_TEST_HOMES:-${TMPDIR:-/tmp}}
mkdir -p "$root" || exit 1
dir=$(mktemp -d "$root/home.XXXXXX") || exit 1
for sub in home config data cache state runtime tmp profile; do
  mkdir -p "$dir/$sub" || exit 1
done
chmod 700 "$dir/runtime"
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" \
  XDG_CACHE_HOME="$dir/cache" XDG_STATE_HOME="$dir/state" XDG_RUNTIME_DIR="$dir/runtime" \
  TMPDIR="$dir/tmp" VELTRANE_CONFIG_DIR="$dir/profile"
unset WINEPREFIX
"$@"
rc=$?
chmod -R u+rwx "$dir" 2>/dev/null
rm -rf "$dir"
exit $rc
