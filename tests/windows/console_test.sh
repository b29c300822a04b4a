#!/usr/bin/env bash
# In a console (Wine's, on a pseudo-terminal that script(1) gives it): the
# questions of --unresolved ask show and the answers typed there are read.
# A Wine prefix of its own.
# Usage: console_test.sh WINE_SH WINDOWS_BUILD WINDOWS_EXE SAMPLES
set -euo pipefail
wine_sh=$1 build=$2 exe=$3 samples=$4
. "$(dirname "$0")/own_prefix.sh"
own_prefix console
fail() { echo "FAIL: $*" >&2; [ -f "$work/screen" ] && screen >&2; exit 1; }
cp "$samples/sample-lists.iif" "$samples/sample.qif" "$work/"
mkdir "$work/profile"
export VELTRANE_CONFIG_DIR="Z:${work//\//\\}\\profile"
"$wine_sh" "$build" "$exe" --version >/dev/null   # makes the prefix

# What the console shows, without its control sequences and CRs.
screen() { sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$work/screen" | tr -d '\r'; }
# Starts the converter in a console; keys go in through $work/keys.
start() {
  rm -f "$work/keys" "$work/screen" "$work/status"
  mkfifo "$work/keys"
  exec 3<>"$work/keys"
  local command
  command=$(printf '%q ' cd "$work")"&& "$(printf '%q ' "$wine_sh" "$build" "$exe" --export sample-lists.iif \
    --input sample.qif --output out.iif --account "Visa Card" --overwrite)
  (script -qefc "$command" /dev/null <"$work/keys" >"$work/screen" 2>&1; echo $? >"$work/status") &
}
running() { [ ! -f "$work/status" ]; }
# Waits until the console shows `count` questions, or the run has ended.
wait_for_questions() {
  while running && [ "$(screen | grep -c 'needs a')" -lt "$1" ]; do sleep 0.1; done
  [ "$(screen | grep -c 'needs a')" -ge "$1" ]
}
finish() {
  while running; do sleep 0.1; done
  exec 3>&-
  cat "$work/status"
}

# Every question answered with i: the run converts what needs no question.
start
asked=0
while wait_for_questions $((asked + 1)); do
  asked=$((asked + 1))
  printf 'i\r' >&3
done
[ "$(finish)" = 0 ] || fail "the run with typed answers did not succeed"
[ "$asked" -ge 3 ] || fail "only $asked questions were shown"
screen | grep -q "^$((12 - asked)) Transactions in Output File." || fail "the typed answers were not taken"
[ "$(grep -c '^ENDTRNS' "$work/out.iif")" -eq $((12 - asked)) ] || fail "the output holds other transactions"

echo "$asked questions answered in the console"
