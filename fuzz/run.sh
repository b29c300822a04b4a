#!/usr/bin/env bash
# Builds the libFuzzer targets into build-fuzz/ and runs each for SECONDS
# (default 60), all at once, one core each, from a seed corpus of the sample
# files. Prints each target's executions; exits non-zero when one crashed,
# leaving the input under build-fuzz/artifacts/.
#   fuzz/run.sh [SECONDS]
set -euo pipefail
seconds=${1:-60}
case $seconds in '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;; esac
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-fuzz
targets=(fuzz_qif_reader fuzz_list_export fuzz_profile fuzz_ofx fuzz_csv)

# ---- what the build needs ---------------------------------------------------------------
# The project's packages, clang and its libFuzzer runtime among them.
"$root/scripts/deps.sh"

# ---- build ---------------------------------------------------------------------------
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$build"
# The real-world sample files, where the build looks for them unless named.
real=${VELTRANE_REAL_FIXTURES:-$root/../shared/fixtures/real}
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELTRANE_REAL_FIXTURES="$real" -DVELTRANE_FUZZ=ON -DVELTRANE_QT=OFF -DVELTRANE_TESTS=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# ---- seed corpus: the sample files, real ones first ------------------------------------
seed_dirs=("$root/tests/fixtures" "$root/samples")
[ -n "$real" ] && [ -d "$real" ] && seed_dirs=("$real" "${seed_dirs[@]}")
patterns_for() {
  case $1 in
    fuzz_qif_reader) echo "*.qif *.QIF *.qfx" ;;
    fuzz_list_export) echo "*.iif *.IIF" ;;
    fuzz_profile) echo "*.INI *.ini" ;;
    fuzz_ofx) echo "*.ofx *.OFX *.qfx *.QFX" ;;
    fuzz_csv) echo "*.csv *.CSV" ;;
  esac
}
dict_for() {
  case $1 in
    fuzz_qif_reader) echo "$root/fuzz/qif.dict" ;;
    fuzz_list_export) echo "$root/fuzz/iif.dict" ;;
    fuzz_profile) echo "$root/fuzz/profile.dict" ;;
    fuzz_ofx) echo "$root/fuzz/ofx.dict" ;;
    fuzz_csv) echo "$root/fuzz/csv.dict" ;;
  esac
}
for t in "${targets[@]}"; do
  seeds=$build/seeds/$t
  rm -rf "$seeds"
  mkdir -p "$seeds" "$build/corpus/$t" "$build/artifacts/$t" "$build/logs"
  for dir in "${seed_dirs[@]}"; do
    for pattern in $(patterns_for "$t"); do
      find "$dir" -type f -name "$pattern" -size -1024k -exec cp -t "$seeds" {} + 2>/dev/null || true
    done
  done
done

# ---- run -----------------------------------------------------------------------------
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The leaks of system libraries (libofx among them) are not the targets'.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
pids=()
for t in "${targets[@]}"; do
  # A home of its own, as every test has.
  "$root/tests/isolate.sh" "$build/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -dict="$(dict_for "$t")" -artifact_prefix="$build/artifacts/$t/" \
    "$build/corpus/$t" "$build/seeds/$t" >"$build/logs/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  rc=0
  wait "${pids[$i]}" || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log" | tail -1)
  corpus=$(find "$build/corpus/$t" -type f | wc -l)
  if [ "$rc" -eq 0 ]; then
    echo "$t: ${execs:-?} executions in ${seconds}s, corpus $corpus inputs"
  else
    failed=1
    echo "$t: FAILED (exit $rc) after ${execs:-?} executions; log $build/logs/$t.log" >&2
    grep -aE "^==[0-9]+==ERROR|runtime error|fuzz check failed|^SUMMARY|Test unit written" \
      "$build/logs/$t.log" | head -20 >&2 || true
  fi
done
exit $failed
