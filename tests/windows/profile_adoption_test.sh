#!/usr/bin/env bash
# A user coming from the Windows program keeps the remembered names: with no
# profile in %APPDATA%\Veltrane yet and veltrane.INI in the Windows directory,
# the first run copies it there once and says so; a later run finds it and
# says nothing; the old file stays as it was. A Wine prefix of its own.
# Usage: profile_adoption_test.sh WINE_SH WINDOWS_BUILD WINDOWS_EXE SAMPLES
set -euo pipefail
wine_sh=$1 build=$2 exe=$3 samples=$4
. "$(dirname "$0")/own_prefix.sh"
own_prefix adoption
unset VELTRANE_CONFIG_DIR
fail() { echo "FAIL: $*" >&2; exit 1; }
run() {
  (cd "$work" && "$wine_sh" "$build" "$exe" --export sample-lists.iif --input sample.qif --output out.iif \
     --account "Visa Card" --unresolved ignore --overwrite </dev/null >stdout 2>stderr) ||
    fail "the run failed: $(cat "$work/stderr")"
  tr -d '\r' <"$work/stderr" >"$work/messages"
}
cp "$samples/sample-lists.iif" "$samples/sample.qif" "$work/"
"$wine_sh" "$build" "$exe" --version >/dev/null   # makes the prefix
drive_c="$WINE_HOME_DIR/prefix/drive_c"
cp "$samples/sample-profile.INI" "$drive_c/windows/veltrane.INI"
profile=$(find "$drive_c/users" -maxdepth 3 -type d -name Roaming | head -1)/Veltrane/veltrane.INI

run
grep -q '^veltrane-convert: the remembered names of C:\\windows\\veltrane.INI were copied to .*\\AppData\\Roaming\\Veltrane\\veltrane.INI, where they are kept from now on.$' \
  "$work/messages" || fail "no word of the copy: $(cat "$work/messages")"
[ -f "$profile" ] || fail "no profile at $profile"
# The remembered Shell Oil payee and the fuel account were used: 7 transactions, 6 without them.
grep -q '^7 Transactions in Output File.' <(tr -d '\r' <"$work/stdout") || fail "the remembered names were not used: $(cat "$work/stdout")"
cmp -s "$samples/sample-profile.INI" "$drive_c/windows/veltrane.INI" || fail "the old profile changed"

run
! grep -q 'were copied' "$work/messages" || fail "copied a second time: $(cat "$work/messages")"
cmp -s "$samples/sample-profile.INI" "$drive_c/windows/veltrane.INI" || fail "the old profile changed"
echo "copied once from the Windows directory, and used"
