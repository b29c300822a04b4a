#!/usr/bin/env bash
# The Windows build converts as the Linux build does: the samples under each
# --unresolved policy, a few refusals, and every .qif of the real-world
# samples give the same output bytes, the same exit status and the same
# messages, apart from the system's reasons for an error (and CR LF, which a
# Windows program writes at the end of a message line).
# Usage: compare_test.sh WINE_SH WINDOWS_BUILD WINDOWS_EXE LINUX_EXE SAMPLES REAL_FIXTURES
set -uo pipefail
wine_sh=$1 build=$2 exe=$3 linux=$4 samples=$5 real=$6
if [ ! -x "$linux" ]; then
  echo "no Linux build of the converter at $linux to compare with" >&2
  exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# One run on each side in folders of their own, with the same relative names,
# a fresh profile each, and the same files.
run_both() {
  local name=$1 input=$2
  shift 2
  for side in linux windows; do
    local dir="$work/$name/$side"
    mkdir -p "$dir/profile"
    cp "$samples/sample-lists.iif" "$dir/lists.iif"
    [ -n "$input" ] && cp "$input" "$dir/in.qif"
    if [ "$side" = linux ]; then
      (cd "$dir" && VELTRANE_CONFIG_DIR="$dir/profile" "$linux" "$@" </dev/null >stdout 2>stderr; echo $? >status)
    else
      (cd "$dir" && VELTRANE_CONFIG_DIR="Z:${dir//\//\\}\\profile" "$wine_sh" "$build" "$exe" "$@" </dev/null \
         >stdout 2>stderr; echo $? >status)
      sed -i 's/\r$//' "$dir/stdout" "$dir/stderr"
    fi
  done
  local l="$work/$name/linux" w="$work/$name/windows" what=""
  cmp -s "$l/status" "$w/status" || what+=" exit status ($(cat "$l/status") against $(cat "$w/status"))"
  if [ -f "$l/out.iif" ] || [ -f "$w/out.iif" ]; then
    cmp -s "$l/out.iif" "$w/out.iif" || what+=" output"
  fi
  # A report names the ledger, which the Windows build does not keep: it says so instead.
  if grep -q 'Converted before: not known, because the Windows build keeps no ledger' "$w/stdout" ||
     grep -q '"ledgerProblem": "the Windows build keeps no ledger' "$w/stdout"; then
    for side in "$l" "$w"; do
      sed -i '/^Converted before: /d; /^  "ledger": /d; /^  "convertedBefore": /d; /^  "ledgerProblem": /d' "$side/stdout"
    done
  fi
  cmp -s "$l/stdout" "$w/stdout" || what+=" stdout"
  # The system's reason ends the message: what comes after the file's name and a colon.
  cmp -s <(sed 's/\(: [^:]*\): [^:]*$/\1: REASON/' "$l/stderr") \
         <(sed 's/\(: [^:]*\): [^:]*$/\1: REASON/' "$w/stderr") || what+=" stderr"
  if [ -n "$what" ]; then
    echo "DIFFERS $name:$what"
    for f in status stdout stderr; do diff "$l/$f" "$w/$f" | sed 's/^/    /'; done
    failures=$((failures + 1))
  else
    echo "same    $name (exit $(cat "$l/status"))"
  fi
}

common=(--export lists.iif --input in.qif --output out.iif --account "Visa Card")
for policy in guess ignore cancel; do
  run_both "sample-$policy" "$samples/sample.qif" "${common[@]}" --unresolved "$policy"
done
run_both sample-report "$samples/sample.qif" --report --export lists.iif --input in.qif --account "visa card" --unresolved guess
run_both sample-json "$samples/sample.qif" --report=json --export lists.iif --input in.qif --account "visa card" --unresolved guess
run_both not-a-card "$samples/sample.qif" --export lists.iif --input in.qif --output out.iif --account Travel
run_both missing-input "" --export lists.iif --input none.qif --output out.iif --account "Visa Card"
run_both missing-folder "$samples/sample.qif" --export lists.iif --input in.qif --output no/out.iif --account "Visa Card"
run_both no-export "$samples/sample.qif" --export none.iif --input in.qif --output out.iif --account "Visa Card"
run_both usage "" --input
run_both version "" --version

found=0
for qif in "$real"/*.qif; do
  [ -f "$qif" ] || continue
  found=$((found + 1))
  run_both "real-$(basename "$qif" .qif)" "$qif" "${common[@]}" --unresolved guess
done
echo "$found real-world .qif files compared"
[ "$failures" -eq 0 ] || { echo "$failures runs differ" >&2; exit 1; }
