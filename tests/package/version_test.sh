#!/bin/sh
# The version is set once, by project() in CMakeLists.txt; the code, the
# package and the manual pages take it from the build. The texts that name it
# in words (README's package name, the help file's "what is new") must name
# that same version.
#   version_test.sh VERSION SOURCE_DIR
set -u
version=$1 source=$2
status=0
check() {   # FILE TEXT
  if ! grep -qF -- "$2" "$source/$1"; then
    echo "FAILED: $1 does not name version $version (looked for \"$2\")" >&2
    status=1
  fi
}
check README.md "veltrane_${version}_amd64.deb"
check ui/help/veltrane.HLP "what is new in version $version"
check ui/help/veltrane.HLP "What is new in version $version"
exit $status
