# Sourced by the tests that need a Wine prefix of their own (BUILD/wine-NAME,
# made on first use by wine.sh) and a work folder: own_prefix NAME. Both go
# when the test ends, and so does the prefix's wineserver.
own_prefix() {
  export WINE_HOME_DIR="$build/wine-$1"
  rm -rf "$WINE_HOME_DIR"
  work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-$1.XXXXXX")
  trap 'WINEPREFIX="$WINE_HOME_DIR/prefix" wineserver -k 2>/dev/null; rm -rf "$WINE_HOME_DIR" "$work"' EXIT
}
