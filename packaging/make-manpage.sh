#!/bin/sh
# Makes a program's manual page from its --help text (help-to-man.awk), so
# the two never disagree, and compresses it as Debian wants.
#   make-manpage.sh PROGRAM NAME SUMMARY VERSION DATE SEEALSO OUTPUT.1.gz
# The text names the profile folder of whoever runs it ("here: ..."); that
# part, which belongs to one person, is left out of the page.
set -eu
program=$1 name=$2 summary=$3 version=$4 date=$5 seealso=$6 output=$7
marker=/nonexistent/veltrane-manual-page
here=$(dirname "$0")
text=$(VELTRANE_CONFIG_DIR=$marker ASAN_OPTIONS=detect_leaks=0 "$program" --help)
printf '%s\n' "$text" |
  awk -v name="$name" -v summary="$summary" -v version="$version" -v date="$date" -v seealso="$seealso" \
      -v drop=" (here: $marker/veltrane.INI)" -f "$here/help-to-man.awk" > "$output.tmp"
gzip -9n < "$output.tmp" > "$output"
rm -f "$output.tmp"
