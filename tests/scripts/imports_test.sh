#!/bin/sh
# scripts/imports.py --check on small trees: it passes includes down the
# order and fails on each kind of include against it.
#   imports_test.sh SOURCE_DIR
set -u
script=$1/scripts/imports.py
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
status=0
# CASE EXPECTED(pass|fail) FILE INCLUDE [missing: the included file is not made]
check() {
  tree=$work/$1
  mkdir -p "$tree/$(dirname "$3")"
  case $4 in
    */*) target=$tree/$4 ;;
    veltrane_version.h) target= ;;   # generated, in no folder
    *) target=$tree/$(dirname "$3")/$4 ;;
  esac
  [ "${5:-}" = missing ] && target=
  if [ -n "$target" ]; then mkdir -p "$(dirname "$target")" && printf '#pragma once\n' > "$target"; fi
  printf '#include "%s"\n' "$4" > "$tree/$3"
  if python3 "$script" --check --root "$tree" >/dev/null 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$2" ]; then
    echo "FAILED: $1: $3 including $4 should $2, did $got" >&2
    status=1
  fi
}
check down          pass engine/run.cpp          platform/cstring.h
check same-folder   pass ui/a.cpp                ui/b.h
check qt-from-app   pass app/main.cpp            dialogs/qt/qt_dialog.h
check qt-sees-below pass dialogs/qt/view.cpp     dialogs/dialog.h
check beside        pass dialogs/qt/view.cpp     view_private.h
check version-in-ui pass ui/about.cpp            veltrane_version.h
check engine-to-ui  fail engine/run.cpp          ui/resources.h
check lists-up      fail lists/l.cpp             resolution/association_list.h
check qt-from-ui    fail ui/a.cpp                dialogs/qt/qt_dialog.h
check qt-from-dlg   fail dialogs/d.cpp           dialogs/qt/qt_dialog.h
check platform-up   fail platform/p.cpp          dialogs/msgbox.h
check version-below fail dialogs/help.cpp        veltrane_version.h
check moved-away    fail lists/l.h               platform/dialog.h missing
# The checkout itself keeps the order.
python3 "$script" --check >/dev/null || { echo "FAILED: the checkout includes against the order" >&2; status=1; }
exit $status
