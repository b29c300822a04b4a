#!/usr/bin/env bash
# The setup installs silently (/S) into Program Files, the installed program
# converts the samples as the build does, and the uninstaller removes it
# again: no file, folder or registry entry of it is left.
# Usage: install_test.sh WINE_SH WINDOWS_BUILD SETUP SAMPLES
set -euo pipefail
wine_sh=$1 build=$2 setup=$3 samples=$4
# A prefix of its own, so the other tests never see an installed program.
. "$(dirname "$0")/own_prefix.sh"
own_prefix install
wine() { "$wine_sh" "$build" "$@"; }
drive_c="$WINE_HOME_DIR/prefix/drive_c"
folder="$drive_c/Program Files/Veltrane"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Veltrane'
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$setup" ] || fail "no setup at $setup"
wine "$setup" /S
WINEPREFIX="$WINE_HOME_DIR/prefix" wineserver -w
[ -f "$folder/veltrane-convert.exe" ] || fail "the setup put no veltrane-convert.exe into $folder"
[ -f "$folder/veltrane.HLP" ] || fail "the help file is not beside the program"
[ -f "$folder/Uninstall.exe" ] || fail "no uninstaller"
wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the setup registered no uninstaller"

cp "$samples/sample-lists.iif" "$samples/sample.qif" "$work/"
mkdir "$work/profile"
(cd "$work" && VELTRANE_CONFIG_DIR="Z:${work//\//\\}\\profile" wine 'C:\Program Files\Veltrane\veltrane-convert.exe' \
   --export sample-lists.iif --input sample.qif --output sample.iif --account "Visa Card" --unresolved guess \
   </dev/null >stdout 2>stderr) || fail "the installed program failed: $(cat "$work/stderr")"
grep -q '^9 Transactions in Output File.' "$work/stdout" || fail "unexpected report: $(cat "$work/stdout")"
[ "$(grep -c '^ENDTRNS' "$work/sample.iif")" -eq 9 ] || fail "the output holds not the 9 transactions"
# The installed program and the sample converter write the same bytes.
expected="$build/app/veltrane-convert.exe"
mkdir "$work/built"
cp "$samples/sample-lists.iif" "$samples/sample.qif" "$work/built/"
(cd "$work/built" && VELTRANE_CONFIG_DIR="Z:${work//\//\\}\\built" wine "$expected" --export sample-lists.iif \
   --input sample.qif --output sample.iif --account "Visa Card" --unresolved guess </dev/null >/dev/null 2>&1)
cmp "$work/sample.iif" "$work/built/sample.iif" || fail "the installed program writes other bytes than the built one"

wine "$folder/Uninstall.exe" /S
WINEPREFIX="$WINE_HOME_DIR/prefix" wineserver -w
# The uninstaller runs from a copy of itself and may finish a moment later.
for _ in 1 2 3 4 5 6 7 8 9 10; do
  [ -e "$folder" ] || break
  sleep 1
done
[ ! -e "$folder" ] || fail "left behind: $(find "$folder" | head -5)"
! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstall entry is still registered"
[ -z "$(find "$drive_c" -iname '*veltrane*' -not -path '*/profile/*' 2>/dev/null)" ] ||
  fail "left behind: $(find "$drive_c" -iname '*veltrane*' | head -5)"
echo "installed, converted, uninstalled: nothing left"
