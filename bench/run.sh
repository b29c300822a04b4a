#!/usr/bin/env bash
# The speed table: builds a Release build into build-bench/, generates its
# inputs once into build-bench/data/ (reused when present), measures each
# figure against its goal and prints one table. Not part of the test suite.
#
#   bench/run.sh                      the full run (a 1 GB input; long)
#   BENCH_QIF_MB=20 BENCH_PERL_MB=10 bench/run.sh     a quick try
#   BENCH_FIGURES="1 7" bench/run.sh  only some figures
#
# Figures (names in an export are vendors and accounts, half each, unless said):
#   1  converting a BENCH_QIF_MB credit-card QIF whose names all match exactly,
#      with BENCH_VENDORS vendors and BENCH_ACCOUNTS accounts: time T against
#      L = two cats of the input plus a dd of the output's size with fsync; T <= 2 L
#   2  Finance::QIF (Perl) reading every record of a BENCH_PERL_MB file against
#      our conversion of it: at least 50 times faster
#   3  cost per record, BENCH_SCALE_LOW against BENCH_SCALE_HIGH names, with the
#      cost of a 10-record run (loading the lists) subtracted: exact matches at
#      most 10 % more, guesses (payees holding a vendor name, categories that are
#      part of an account name, --unresolved guess) at most 2 times
#   4  a one-record run with BENCH_PAIRS remembered pairs against an empty
#      profile: at most 1.5 times (bench/profile_pairs.sh when present, unless
#      BENCH_PAIRS_SCRIPT=0)
#   5  the selection dialog from DoModal until shown, BENCH_DIALOG_HIGH against
#      BENCH_DIALOG_LOW names: at most 2 times
#   6  reloading a BENCH_EXPORT_MB list export against cat of it: at most 2 times
#   7  peak memory of the conversions of figures 2 and 1: ratio at most 1.1
#
# Other settings: BENCH_REPEATS (short measurements, best of; default 5),
# BENCH_LONG_REPEATS (the big conversion; default 1), BENCH_MIN_SECONDS (the
# time a per-record run should at least add over the 10-record run; default 1),
# BENCH_MAX_RECORDS (default 4000000), BENCH_JOBS (build; default 4).
# Times are wall-clock; every figure takes the best of its repeats.
#
# Every program measured runs through tests/isolate.sh, with a HOME, XDG
# folders, TMPDIR and profile folder of its own under build-bench/homes, and
# gets an explicit --profile in a fresh folder under build-bench/runs: the
# user's own profile and ledger are never read or written. Qt runs offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build-bench
DATA=$BUILD/data
RUNS=$BUILD/runs
BIN=$BUILD/bench
CONVERT=$BUILD/app/veltrane-convert

QIF_MB=${BENCH_QIF_MB:-1024}
PERL_MB=${BENCH_PERL_MB:-100}
VENDORS=${BENCH_VENDORS:-10000}
ACCOUNTS=${BENCH_ACCOUNTS:-2000}
SCALE_LOW=${BENCH_SCALE_LOW:-1000}
SCALE_HIGH=${BENCH_SCALE_HIGH:-50000}
DIALOG_LOW=${BENCH_DIALOG_LOW:-1000}
DIALOG_HIGH=${BENCH_DIALOG_HIGH:-100000}
PAIRS=${BENCH_PAIRS:-10000}
EXPORT_MB=${BENCH_EXPORT_MB:-5}
REPEATS=${BENCH_REPEATS:-5}
LONG_REPEATS=${BENCH_LONG_REPEATS:-1}
MIN_SECONDS=${BENCH_MIN_SECONDS:-1}
MAX_RECORDS=${BENCH_MAX_RECORDS:-4000000}
FIGURES=" ${BENCH_FIGURES:-1 2 3 4 5 6 7} "
FEW=10   # records of the run that measures the fixed cost
CARD="Visa Card"

export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY

note() { printf '%s\n' "bench: $*" >&2; }
fail() {
  note "$*"
  exit 1
}
wanted() { [[ $FIGURES == *" $1 "* ]]; }
calc() { awk "BEGIN { printf \"%.${2:-3}f\", $1 }"; }
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a + 0 < b + 0) ? a : b }'; }

# ---- build and inputs --------------------------------------------------------
./scripts/deps.sh
if ! perl -MFinance::QIF -e 1 2>/dev/null && [ "$(id -u)" -eq 0 ]; then
  # Only for figure 2; without it that row says so.
  DEBIAN_FRONTEND=noninteractive apt-get install -y libfinance-qif-perl >&2 ||
    note "could not install libfinance-qif-perl"
fi
mkdir -p "$BUILD"
if ! { cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVELTRANE_BENCH=ON -DVELTRANE_TESTS=OFF &&
  cmake --build "$BUILD" -j "${BENCH_JOBS:-4}"; } >"$BUILD/build.log" 2>&1; then
  tail -n 30 "$BUILD/build.log" >&2
  fail "the build failed; see $BUILD/build.log"
fi
mkdir -p "$DATA" "$RUNS" "$BUILD/homes"

# Each input is made once, under a name that holds its parameters, and is
# only there once complete. make_data <name> <program> <argument>...: {} in
# the arguments stands for the file to write.
make_data() {
  local name=$1 arg args=()
  shift
  [ -s "$DATA/$name" ] && return 0
  note "generating $name"
  for arg in "$@"; do
    [ "$arg" = "{}" ] && arg=$DATA/$name.part
    args+=("$arg")
  done
  "${args[@]}" >/dev/null
  mv "$DATA/$name.part" "$DATA/$name"
}
lists_name() { echo "lists-$(($1 / 2))v-$(($1 - $1 / 2))a.iif"; }   # <names>, half of them vendors
export_file() { make_data "$1" "$BIN/bench_files" export {} "$2" "$3"; }   # <name> <vendors> <accounts>
qif_file() { make_data "$1" "$BIN/qif_generate" {} "${@:2}"; }   # <name> <size> <vendors> <accounts> <mode>

# ---- timing --------------------------------------------------------------------
# timed <stdout> <stderr> <program> [<argument>...]: runs it in a home of its
# own; sets SECONDS_TAKEN, RSS_KB and STATUS.
timed() {
  local out=$1 err=$2 result
  shift 2
  result=$(mktemp "$RUNS/time.XXXXXX")
  set +e
  VELTRANE_TEST_HOMES=$BUILD/homes "$ROOT/tests/isolate.sh" "$BIN/bench_time" "$result" "$@" >"$out" 2>"$err"
  set -e
  read -r SECONDS_TAKEN RSS_KB STATUS <"$result" || fail "no timing for $*"
  rm -f "$result"
}

# convert <export> <input> <policy> [<profile to start from>]: one conversion
# in a fresh folder with a fresh copy of the profile: a run learns and saves,
# and keeps its ledger of converted transactions beside the profile, so each
# run starts alike. Checks that every record was written.
convert() {
  local export=$1 input=$2 policy=$3 start=${4:-}
  rm -rf "$RUNS/run"
  mkdir "$RUNS/run"
  if [ -n "$start" ]; then cp "$start" "$RUNS/run/profile.INI"; fi
  timed "$RUNS/convert.out" "$RUNS/convert.err" "$CONVERT" --export "$export" --input "$input" \
    --output "$RUNS/run/out.iif" --account "$CARD" --unresolved "$policy" --overwrite \
    --profile "$RUNS/run/profile.INI"
  [ "$STATUS" -eq 0 ] || fail "conversion of $input failed ($STATUS): $(head -c 400 "$RUNS/convert.err")"
  local read written
  read=$(sed -n 's/^\([0-9]*\) Transactions in Input File\.$/\1/p' "$RUNS/convert.out")
  written=$(sed -n 's/^\([0-9]*\) Transactions in Output File\.$/\1/p' "$RUNS/convert.out")
  [ -n "$read" ] && [ "$read" = "$written" ] ||
    fail "conversion of $input wrote ${written:-?} of ${read:-?} transactions: $(head -c 400 "$RUNS/convert.err")"
  OUTPUT_BYTES=$(stat -c %s "$RUNS/run/out.iif")
  rm -rf "$RUNS/run"   # the output and ledger of a big run are large
}

# best_convert <repeats> <export> <input> <policy> [<profile>]: BEST seconds,
# BEST_RSS the peak memory of the runs.
best_convert() {
  local repeats=$1 i
  shift
  BEST=1e9 BEST_RSS=0
  for ((i = 0; i < repeats; i++)); do
    convert "$@"
    BEST=$(min "$BEST" "$SECONDS_TAKEN")
    if [ "$RSS_KB" -gt "$BEST_RSS" ]; then BEST_RSS=$RSS_KB; fi
  done
}

# ---- the table -------------------------------------------------------------------
ROWS=()
row() { # <figure> <goal> <measured> <ratio> <met: 1, 0 or ->
  local met=$5
  case $met in 1) met="met" ;; 0) met="NOT MET" ;; *) met="not measured" ;; esac
  ROWS+=("$1|$2|$3|$4|$met")
  note "$1: $3, ratio $4, $met"
}
le() { awk -v a="$1" -v b="$2" 'BEGIN { print (a + 0 <= b + 0) ? 1 : 0 }'; }
ge() { awk -v a="$1" -v b="$2" 'BEGIN { print (a + 0 >= b + 0) ? 1 : 0 }'; }
lt() { awk -v a="$1" -v b="$2" 'BEGIN { print (a + 0 < b + 0) ? 1 : 0 }'; }

RSS_SMALL="" RSS_BIG=""
BIG_EXPORT=lists-${VENDORS}v-${ACCOUNTS}a.iif
BIG_QIF=exact-${VENDORS}v-${ACCOUNTS}a-${QIF_MB}MB.qif
PERL_QIF=exact-${VENDORS}v-${ACCOUNTS}a-${PERL_MB}MB.qif

# 1. The big conversion against what the disk and page cache give.
if wanted 1; then
  export_file "$BIG_EXPORT" "$VENDORS" "$ACCOUNTS"
  qif_file "$BIG_QIF" "$QIF_MB" "$VENDORS" "$ACCOUNTS" exact
  input=$DATA/$BIG_QIF
  size=$(stat -c %s "$input")
  cat "$input" >/dev/null   # into the page cache, as for the runs after it
  T=1e9 L=1e9 RSS_BIG=0
  for ((r = 0; r < LONG_REPEATS; r++)); do
    convert "$DATA/$BIG_EXPORT" "$input" cancel
    T=$(min "$T" "$SECONDS_TAKEN")
    if [ "$RSS_KB" -gt "$RSS_BIG" ]; then RSS_BIG=$RSS_KB; fi
    # The lower bound, taken in turns with the conversion.
    timed /dev/null "$RUNS/cat.err" cat "$input" "$input"
    cats=$SECONDS_TAKEN
    timed /dev/null "$RUNS/dd.err" dd if=/dev/zero of="$RUNS/dd.out" bs=1M \
      count=$(((OUTPUT_BYTES + 1048575) / 1048576)) conv=fsync
    rm -f "$RUNS/dd.out"
    L=$(min "$L" "$(calc "$cats + $SECONDS_TAKEN" 6)")
  done
  ratio=$(calc "$T / $L" 2)
  row "1 convert $(calc "$size / 1048576" 0) MiB, exact" "T <= 2 L" \
    "T $(calc "$T" 2) s ($(calc "$size / 1048576 / $T" 1) MiB/s), L $(calc "$L" 2) s" "$ratio" "$(le "$ratio" 2)"
fi

# 2. Finance::QIF reading the same file as we convert.
if wanted 2; then
  export_file "$BIG_EXPORT" "$VENDORS" "$ACCOUNTS"
  qif_file "$PERL_QIF" "$PERL_MB" "$VENDORS" "$ACCOUNTS" exact
  input=$DATA/$PERL_QIF
  best_convert "$REPEATS" "$DATA/$BIG_EXPORT" "$input" cancel
  ours=$BEST RSS_SMALL=$BEST_RSS
  if perl -MFinance::QIF -e 1 2>/dev/null; then
    timed "$RUNS/perl.out" "$RUNS/perl.err" perl -MFinance::QIF -e '
      my $qif = Finance::QIF->new(file => $ARGV[0]);
      my $n = 0;
      while (my $record = $qif->next) { $n++ }
      print "$n\n";' "$input"
    [ "$STATUS" -eq 0 ] || fail "Finance::QIF failed: $(head -c 400 "$RUNS/perl.err")"
    ratio=$(calc "$SECONDS_TAKEN / $ours" 1)
    row "2 vs Finance::QIF, ${PERL_MB} MiB" ">= 50 x faster" \
      "Perl $(calc "$SECONDS_TAKEN" 2) s ($(cat "$RUNS/perl.out") records), ours $(calc "$ours" 3) s" \
      "$ratio" "$(ge "$ratio" 50)"
  else
    row "2 vs Finance::QIF, ${PERL_MB} MiB" ">= 50 x faster" "ours $(calc "$ours" 3) s; no Finance::QIF" "-" "-"
  fi
fi

# 3. Cost per record as the lists grow.
# per_record <names> <mode> <policy>: PER_RECORD seconds and PER_RECORDS, the
# records of the run it took: the count grows until the records add at least
# BENCH_MIN_SECONDS to the 10-record run, whose time is subtracted.
per_record() {
  local names=$1 mode=$2 policy=$3 v=$(($1 / 2)) a=$(($1 - $1 / 2))
  local export=$DATA/$(lists_name "$names") few=$mode-${v}v-${a}a-${FEW}r.qif
  export_file "$(lists_name "$names")" "$v" "$a"
  qif_file "$few" "${FEW}r" "$v" "$a" "$mode"
  best_convert "$REPEATS" "$export" "$DATA/$few" "$policy"
  local fixed=$BEST records=$((FEW * 2)) first delta grow name
  while :; do
    name=$mode-${v}v-${a}a-${records}r.qif
    qif_file "$name" "${records}r" "$v" "$a" "$mode"
    convert "$export" "$DATA/$name" "$policy"
    first=$SECONDS_TAKEN
    delta=$(calc "$first - $fixed" 6)
    if [ "$(ge "$delta" "$MIN_SECONDS")" = 1 ] || [ "$records" -ge "$MAX_RECORDS" ]; then
      best_convert "$((REPEATS > 3 ? 2 : REPEATS - 1))" "$export" "$DATA/$name" "$policy"
      PER_RECORD=$(calc "($(min "$BEST" "$first") - $fixed) / ($records - $FEW)" 9)
      PER_RECORDS=$records
      return
    fi
    # Aim past the time at once, growing at most a hundredfold.
    grow=$(awk -v d="$delta" -v m="$MIN_SECONDS" 'BEGIN { g = (d > 0) ? 1.5 * m / d : 100;
      if (g < 2) g = 2; if (g > 100) g = 100; printf "%d", g }')
    rm -f "$DATA/$name"   # only the count measured with is kept
    records=$((records * grow > MAX_RECORDS ? MAX_RECORDS : records * grow))
  done
}

if wanted 3; then
  for mode in exact guess; do
    policy=cancel goal=1.1 goalText="< 10 % more"
    [ "$mode" = guess ] && policy=guess goal=2 goalText="< 2 x"
    per_record "$SCALE_LOW" "$mode" "$policy"
    low=$PER_RECORD lowRecords=$PER_RECORDS
    per_record "$SCALE_HIGH" "$mode" "$policy"
    high=$PER_RECORD highRecords=$PER_RECORDS
    what="3 per record $SCALE_LOW -> $SCALE_HIGH names, $mode"
    if [ "$(le "$low" 0)" = 1 ]; then
      row "$what" "$goalText" "too fast to tell at $SCALE_LOW names" "-" "-"
      continue
    fi
    ratio=$(calc "$high / $low" 2)
    row "$what" "$goalText" \
      "$(calc "$low * 1e6" 2) -> $(calc "$high * 1e6" 2) us ($lowRecords, $highRecords records)" \
      "$ratio" "$(lt "$ratio" "$goal")"
  done
fi

# 4. One record with many remembered pairs: PAIRS in all, spread over the
# three lists.
if wanted 4; then
  if [ -f bench/profile_pairs.sh ] && [ "${BENCH_PAIRS_SCRIPT:-1}" != 0 ]; then
    line=$(VELTRANE_TEST_HOMES=$BUILD/homes "$ROOT/tests/isolate.sh" bash bench/profile_pairs.sh "$CONVERT" \
      "$((PAIRS / 3))" 3 | tail -n 1)
    ratio=$(grep -oE '[0-9]+(\.[0-9]+)?' <<<"$line" | tail -n 1)
    row "4 one record, $PAIRS pairs" "<= 1.5 x" "profile_pairs.sh: ${line%, ratio*}" "${ratio:--}" \
      "$(le "${ratio:-9}" 1.5)"
  else
    v=$((SCALE_LOW / 2)) a=$((SCALE_LOW - SCALE_LOW / 2))
    export_file "$(lists_name "$SCALE_LOW")" "$v" "$a"
    qif_file "exact-${v}v-${a}a-1r.qif" 1r "$v" "$a" exact
    make_data "profile-${v}v-${a}a-0.INI" "$BIN/bench_files" profile {} 0 "$v" "$a"
    make_data "profile-${v}v-${a}a-$PAIRS.INI" "$BIN/bench_files" profile {} "$PAIRS" "$v" "$a"
    empty=1e9 full=1e9
    for ((r = 0; r < REPEATS * 2; r++)); do
      for pairs in 0 "$PAIRS"; do
        convert "$DATA/$(lists_name "$SCALE_LOW")" "$DATA/exact-${v}v-${a}a-1r.qif" cancel \
          "$DATA/profile-${v}v-${a}a-$pairs.INI"
        if [ "$pairs" = 0 ]; then empty=$(min "$empty" "$SECONDS_TAKEN"); else full=$(min "$full" "$SECONDS_TAKEN"); fi
      done
    done
    ratio=$(calc "$full / $empty" 2)
    row "4 one record, $PAIRS pairs" "<= 1.5 x" \
      "$(calc "$full * 1000" 1) ms, empty profile $(calc "$empty * 1000" 1) ms" "$ratio" "$(le "$ratio" 1.5)"
  fi
fi

# 5. The selection dialog with many names.
if wanted 5; then
  if [ -x "$BIN/bench_select_dialog" ]; then
    for names in "$DIALOG_LOW" "$DIALOG_HIGH"; do
      export_file "$(lists_name "$names")" $((names / 2)) $((names - names / 2))
    done
    timed "$RUNS/dialog.out" "$RUNS/dialog.err" "$BIN/bench_select_dialog" "$REPEATS" \
      "$DATA/$(lists_name "$DIALOG_LOW")" "$DATA/$(lists_name "$DIALOG_HIGH")"
    [ "$STATUS" -eq 0 ] || fail "the dialog bench failed: $(head -c 400 "$RUNS/dialog.err")"
    read -r _ low _ < <(sed -n 1p "$RUNS/dialog.out")
    read -r _ high _ highFirst < <(sed -n 2p "$RUNS/dialog.out")
    ratio=$(calc "$high / $low" 2)
    row "5 selection dialog $DIALOG_LOW -> $DIALOG_HIGH names" "<= 2 x" \
      "$(calc "$low * 1000" 1) -> $(calc "$high * 1000" 1) ms (first after a load $(calc "${highFirst:-0} * 1000" 1) ms)" \
      "$ratio" "$(le "$ratio" 2)"
  else
    row "5 selection dialog" "<= 2 x" "built without Qt" "-" "-"
  fi
fi

# 6. Reloading a list export.
if wanted 6; then
  name=lists-${EXPORT_MB}MB.iif
  make_data "$name" "$BIN/bench_files" export-mb {} "$EXPORT_MB"
  timed "$RUNS/load.out" "$RUNS/load.err" "$BIN/bench_lists_load" "$DATA/$name" $((REPEATS * 3))
  [ "$STATUS" -eq 0 ] || fail "the load bench failed: $(head -c 400 "$RUNS/load.err")"
  read -r load cats ratio names <"$RUNS/load.out"
  row "6 reload ${EXPORT_MB} MiB export ($names names)" "<= 2 x cat" \
    "Load $(calc "$load * 1000" 1) ms, cat $(calc "$cats * 1000" 1) ms" "$(calc "$ratio" 2)" "$(le "$ratio" 2)"
fi

# 7. Peak memory against the size of the input.
if wanted 7; then
  if [ -z "$RSS_SMALL" ]; then
    export_file "$BIG_EXPORT" "$VENDORS" "$ACCOUNTS"
    qif_file "$PERL_QIF" "$PERL_MB" "$VENDORS" "$ACCOUNTS" exact
    convert "$DATA/$BIG_EXPORT" "$DATA/$PERL_QIF" cancel
    RSS_SMALL=$RSS_KB
  fi
  if [ -z "$RSS_BIG" ]; then
    export_file "$BIG_EXPORT" "$VENDORS" "$ACCOUNTS"
    qif_file "$BIG_QIF" "$QIF_MB" "$VENDORS" "$ACCOUNTS" exact
    convert "$DATA/$BIG_EXPORT" "$DATA/$BIG_QIF" cancel
    RSS_BIG=$RSS_KB
  fi
  ratio=$(calc "$RSS_BIG / $RSS_SMALL" 2)
  row "7 peak memory ${PERL_MB} -> ${QIF_MB} MiB input" "ratio <= 1.1" \
    "$(calc "$RSS_SMALL / 1024" 1) -> $(calc "$RSS_BIG / 1024" 1) MiB" "$ratio" "$(le "$ratio" 1.1)"
fi
printf '\n%s\n' "Veltrane speed table ($(git -C "$ROOT" describe --always --dirty 2>/dev/null || echo '?'), $(nproc) CPUs)"
{
  echo "figure|goal|measured|ratio|result"
  printf '%s\n' "${ROWS[@]}"
} | awk -F'|' '{ for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } }
  END { for (r = 1; r <= NR; r++) { line = ""
          for (i = 1; i <= 5; i++) line = line sprintf(i < 5 ? "%-" w[i] "s  " : "%s", cell[r, i])
          print line } }'
