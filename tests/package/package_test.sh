#!/bin/sh
# The Debian package on this machine: cpack builds it from the build folder,
# lintian finds no error in it, dpkg installs it, the installed programs run
# on the samples with their help file found, and dpkg removes it leaving
# nothing of it behind. Needs root; exits 77 (skipped) otherwise, and also
# when a veltrane package is installed already (it would be replaced).
#   package_test.sh BUILD_DIR SAMPLES_DIR
set -u
build=$1 samples=$2
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in cpack dpkg dpkg-query flock; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is missing"
done
# One package test at a time on this machine, whichever build folder runs it
# (a lock on a folder that is there anyway, so no lock file stays behind).
exec 9</var/lib/dpkg
flock 9
status=$(dpkg-query -W -f='${db:Status-Status}' veltrane 2>/dev/null)
[ -z "$status" ] || [ "$status" = not-installed ] || skip "a veltrane package is on this machine ($status)"
for f in /usr/bin/veltrane /usr/bin/veltrane-convert /usr/share/veltrane; do
  [ ! -e "$f" ] || skip "$f exists already"
done

work=$(mktemp -d) || fail "no temporary folder"
packages_before=$work/packages-before
dpkg-query -W -f='${Package}\n' | LC_ALL=C sort > "$packages_before"
touched=
installed=
window=
cleanup() {
  [ -n "$window" ] && kill "$window" 2>/dev/null
  [ -n "$installed" ] && dpkg -r veltrane >/dev/null 2>&1
  if [ -n "$touched" ]; then
    # What apt-get -f brought in for the package goes too.
    dpkg-query -W -f='${Package}\n' | LC_ALL=C sort | comm -13 "$packages_before" - > "$work/added"
    [ -s "$work/added" ] && DEBIAN_FRONTEND=noninteractive apt-get purge -y $(cat "$work/added") >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Build.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/cpack" > "$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/cpack/veltrane_*.deb 2>/dev/null | head -n 1)
[ -f "$deb" ] || fail "cpack made no .deb"
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian reports errors"; }
  grep -v "running with root privileges" "$work/lintian.log" | sed "s/^/lintian: /"
else
  echo "lintian is missing: not run"
fi

# Install, with the dependencies apt finds when dpkg lacks some.
touched=yes
installed=yes
if ! dpkg -i "$deb" > "$work/dpkg.log" 2>&1; then
  DEBIAN_FRONTEND=noninteractive apt-get install -f -y > "$work/apt.log" 2>&1 || { cat "$work/dpkg.log" "$work/apt.log"; fail "dpkg -i"; }
fi
dpkg-query -L veltrane > "$work/files" || fail "the package is not installed"

# Both installed programs.
version=$(sed -n 's/^#define VELTRANE_VERSION "\(.*\)"$/\1/p' "$build/generated/veltrane_version.h")
[ "$(/usr/bin/veltrane --version)" = "veltrane $version" ] || fail "veltrane --version"
[ "$(/usr/bin/veltrane-convert --version)" = "veltrane-convert $version" ] || fail "veltrane-convert --version"
/usr/bin/veltrane --help | grep -q '^Usage: veltrane ' || fail "veltrane --help"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/veltrane "$samples/sample.qif" 2> "$work/no-display"
[ $? -eq 1 ] && grep -q "graphical session" "$work/no-display" || fail "veltrane without a display"

# The installed converter writes what the built one writes.
for which in installed built; do
  program=/usr/bin/veltrane-convert
  [ "$which" = built ] && program=$build/app/veltrane-convert
  cp "$samples/sample-profile.INI" "$work/$which.INI"
  "$program" --export "$samples/sample-lists.iif" --input "$samples/sample.qif" --output "$work/$which.iif" \
    --account "Visa Card" --unresolved guess --profile "$work/$which.INI" > "$work/$which.out" 2>&1 ||
    { cat "$work/$which.out"; fail "$which veltrane-convert on the samples"; }
done
[ -s "$work/installed.iif" ] && cmp -s "$work/installed.iif" "$work/built.iif" || fail "the installed converter's output differs"
cmp -s "$work/installed.INI" "$work/built.INI" || fail "the installed converter learned otherwise"

# The help file is where the installed window program looks. At its first
# start it opens the getting-started topic and then records the version; a
# help file it could not find would stop it at "Failed to launch help."
[ -f /usr/share/veltrane/veltrane.HLP ] || fail "no /usr/share/veltrane/veltrane.HLP"
mkdir "$work/profile"
VELTRANE_CONFIG_DIR=$work/profile QT_QPA_PLATFORM=offscreen /usr/bin/veltrane > "$work/window.log" 2>&1 &
window=$!
tries=0
until grep -q "^Version=$version" "$work/profile/veltrane.INI" 2>/dev/null; do
  tries=$((tries + 1))
  # Only a guard against a program that hangs; it normally takes well under a second.
  [ $tries -le 600 ] || { cat "$work/window.log"; fail "the installed veltrane did not get past its help at start"; }
  kill -0 "$window" 2>/dev/null || { cat "$work/window.log"; fail "the installed veltrane ended at start"; }
  sleep 0.05
done
kill -TERM "$window"
wait "$window"
code=$?
window=
[ $code -eq 0 ] || { cat "$work/window.log"; fail "the installed veltrane ended with $code on SIGTERM"; }

for validator in "desktop-file-validate /usr/share/applications/org.example.veltrane.desktop" \
                 "appstreamcli validate --no-net /usr/share/metainfo/org.example.veltrane.metainfo.xml"; do
  if command -v "${validator%% *}" >/dev/null 2>&1; then
    $validator > "$work/validator.log" 2>&1 || { cat "$work/validator.log"; fail "$validator"; }
  fi
done

# Remove: nothing that came with the package stays.
dpkg -r veltrane > "$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "dpkg -r"; }
installed=
left=$(while read -r path; do
  [ -f "$path" ] || [ -L "$path" ] && echo "$path"
done < "$work/files")
[ -z "$left" ] || fail "left behind: $left"
for folder in /usr/share/veltrane /usr/share/doc/veltrane; do
  [ ! -e "$folder" ] || fail "left behind: $folder"
done
status=$(dpkg-query -W -f='${db:Status-Status}' veltrane 2>/dev/null)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "dpkg still lists veltrane as $status"
echo "package $(basename "$deb"): built, installed, run and removed"
