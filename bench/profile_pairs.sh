#!/usr/bin/env bash
# What a large profile costs a short batch run: one record converted with an
# empty profile and with one that remembers PAIRS pairs in each of LISTS lists
# (3: AutoAccount, AutoPayee and AutoAssocation; 1: AutoAssocation only).
# Prints one line: both times (best of RUNS) and their ratio.
#   profile_pairs.sh VELTRANE_CONVERT [PAIRS] [LISTS] [RUNS]
set -euo pipefail

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 VELTRANE_CONVERT [PAIRS] [LISTS] [RUNS]" >&2
    exit 2
fi
convert=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
pairs=${2:-10000}
lists=${3:-3}
runs=${4:-7}
samples=$(cd "$(dirname "$0")/../samples" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/profile-pairs.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The runs see nothing of the user's own files.
export HOME=$work/home TMPDIR=$work/tmp XDG_CONFIG_HOME=$work/home/.config VELTRANE_CONFIG_DIR=$work/config
mkdir -p "$HOME" "$TMPDIR" "$VELTRANE_CONFIG_DIR"

# One record that resolves as it is, so the run learns one association.
printf '!Type:CCard\nD01/03/2025\nT-42.17\nPStaples\nLOffice Supplies\n^\n' >"$work/one.qif"

: >"$work/empty.INI"
case $lists in
    3) names="AutoAccount AutoPayee AutoAssocation" ;;
    1) names="AutoAssocation" ;;
    *) echo "LISTS is 1 or 3" >&2; exit 2 ;;
esac
# Pairs as the program writes them: keys and names in comparison form, each
# key once, names of the lengths payees, vendors and accounts have.
awk -v pairs="$pairs" -v names="$names" 'BEGIN {
    split("SHELL OIL|TEXACO|OFFICE DEPOT|CITY PARKING|GREEN GROCER|BOOK BARN|RAIL PASS|CORNER HARDWARE|KIM S DELI|DELTA AIR LINES|UPS STORE|VERIZON WIRELESS|FIRST HARBOR BANK", word, "|")
    split("HOUSTON|SPRINGFIELD|DOWNTOWN|AIRPORT|MAIN ST|ONLINE|NORTH|WEST END|HARBOR|MALL|STATION", place, "|")
    split("AUTO:FUEL|OFFICE SUPPLIES|TRAVEL|MEALS AND ENTERTAINMENT|POSTAGE AND DELIVERY|TELEPHONE|REPAIRS|BANK SERVICE CHARGES|PROFESSIONAL FEES", account, "|")
    printf "[Pelorin]\r\n"
    n = split(names, list, " ")
    for (l = 1; l <= n; ++l) {
        for (i = 0; i < pairs; ++i) {
            key = sprintf("%s %s #%05d", word[i % 13 + 1], place[int(i / 13) % 11 + 1], i)
            value = (list[l] == "AutoPayee") ? word[i % 13 + 1] : account[i % 9 + 1]
            printf "%s%d=%s|%s\r\n", list[l], i, key, value
        }
        printf "%s%d=\r\n", list[l], pairs
    }
}' >"$work/full.INI"

# One run's wall time in nanoseconds. Each run starts from a fresh copy in a
# folder of its own, so nothing a run leaves beside the profile (its lock, a
# ledger) is there for the next.
run_once() {
    local start end
    rm -rf "$work/run" && mkdir "$work/run"
    cp "$1" "$work/run/veltrane.INI"
    # As a profile saved by an earlier run is: not written this very moment.
    touch -d '1 minute ago' "$work/run/veltrane.INI"
    start=$(date +%s%N)
    "$convert" --export "$samples/sample-lists.iif" --input "$work/one.qif" --output "$work/out.iif" \
        --account "Visa Card" --unresolved cancel --overwrite --profile "$work/run/veltrane.INI" >/dev/null
    end=$(date +%s%N)
    echo $((end - start))
}

# Best of the runs, the two kinds taking turns so that both see the same machine.
empty="" full=""
for _ in $(seq "$runs"); do
    t=$(run_once "$work/empty.INI")
    if [ -z "$empty" ] || [ "$t" -lt "$empty" ]; then empty=$t; fi
    t=$(run_once "$work/full.INI")
    if [ -z "$full" ] || [ "$t" -lt "$full" ]; then full=$t; fi
done
awk -v e="$empty" -v f="$full" -v p="$pairs" -v l="$lists" 'BEGIN {
    printf "profile of %d pairs in %d list(s): empty %.4f s, full %.4f s, ratio %.2f\n", p, l, e / 1e9, f / 1e9, f / e
}'
