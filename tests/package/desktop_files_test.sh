#!/bin/sh
# What the desktop reads of the program: the desktop entry and the AppStream
# metainfo pass their validators, and each manual page shows every option of
# its program's --help, without a warning from man. Exits 77 (skipped) when
# none of the tools is installed.
#   desktop_files_test.sh BUILD_DIR SOURCE_DIR
set -u
build=$1 source=$2
fail() { echo "FAILED: $*" >&2; exit 1; }
ran=0
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$source/packaging/org.example.veltrane.desktop" || fail "desktop-file-validate"
  ran=1
fi
if command -v appstreamcli >/dev/null 2>&1; then
  appstreamcli validate --no-net --pedantic "$build/packaging/org.example.veltrane.metainfo.xml" || fail "appstreamcli validate"
  ran=1
fi
if command -v man >/dev/null 2>&1; then
  for program in veltrane veltrane-convert; do
    page=$build/packaging/man/$program.1.gz
    warnings=$(MANWIDTH=100 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about $program.1: $warnings"
    shown=$(MANWIDTH=100 man -l "$page" 2>/dev/null | col -bx)
    # Every option of the help text, and its first line of description.
    "$build/app/$program" --help | sed -n 's/^  \([^ ].*[^ ]\)   *\([^ ].*\)$/\1\t\2/p' |
      while IFS="$(printf '\t')" read -r term words; do
        printf '%s\n' "$shown" | grep -qF -- "$term" || { echo "$program.1 lacks $term"; exit 1; }
        printf '%s\n' "$shown" | tr -s ' \n' '  ' | grep -qF -- "$words" || { echo "$program.1 lacks: $words"; exit 1; }
      done || fail "$program.1 is not in step with $program --help"
    printf '%s\n' "$shown" | grep -q "^NAME" || fail "$program.1 has no NAME section"
  done
  ran=1
fi
[ $ran -eq 1 ] || { echo "skipped: no validator and no man installed"; exit 77; }
