#!/bin/sh
# As tests/isolate.sh, for a test program under Wine: a fresh folder of its
# own holds the profile folder and the temporary folder, given to the program
# as Windows paths (Z: is the root of this machine in a Wine prefix).
# Usage: isolate.sh WINE_SH BUILD PROGRAM ARGS...
root=${VELTRANE_TEST_HOMES:-${TMPDIR:-/tmp}}
mkdir -p "$root" || exit 1
dir=$(mktemp -d "$root/win.XXXXXX") || exit 1
mkdir -p "$dir/profile" "$dir/tmp" || exit 1
windows() { printf 'Z:%s' "$1" | tr / '\\'; }
VELTRANE_CONFIG_DIR=$(windows "$dir/profile") TMP=$(windows "$dir/tmp") TEMP=$(windows "$dir/tmp")
export VELTRANE_CONFIG_DIR TMP TEMP
"$@"
rc=$?
rm -rf "$dir"
exit $rc
