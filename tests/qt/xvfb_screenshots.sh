#!/bin/sh
# The screenshots of the main window and the dialogs on a real X server
# (Xvfb) at QT_SCALE_FACTOR 1 and 1.5, saved by the GUI tests into
# OUTPUT/scale-1 and OUTPUT/scale-1.5. At 1.5 every picture is half as large
# again as at 1. Exits 77 (skipped) without xvfb-run.
#   xvfb_screenshots.sh TEST_QT OUTPUT
set -u
program=$1 output=$2
command -v xvfb-run >/dev/null 2>&1 || { echo "skipped: xvfb-run is missing"; exit 77; }
shots="main_window select_name_during_run select_name_dialog select_name_resized edit_guesses about
  duplicates_question preview statement_choice csv_columns_sign csv_columns_no_header"
filter='MainWindowQt.ConvertWithAPrompt*:SelectNameQt.*:QtEditGuesses.ScreenshotsOfBothDialogs:PreviewQt.*:InputQuestionsQt.*'
# Width and height of a PNG, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%d %d\n", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }
for scale in 1 1.5; do
  dir=$output/scale-$scale
  rm -rf "$dir" && mkdir -p "$dir" || exit 1
  xvfb-run -a -s "-screen 0 1920x1200x24" env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale \
    VELTRANE_SCREENSHOT_DIR="$dir" "$program" --gtest_filter="$filter" > "$dir/tests.log" 2>&1 ||
    { cat "$dir/tests.log"; echo "FAILED: the GUI tests at scale $scale" >&2; exit 1; }
  for shot in $shots; do
    [ -s "$dir/$shot.png" ] || { echo "FAILED: no $shot.png at scale $scale" >&2; exit 1; }
  done
done
for shot in $shots; do
  set -- $(png_size "$output/scale-1/$shot.png") $(png_size "$output/scale-1.5/$shot.png")
  # Rounding of each widget's pixels allows a little either way.
  awk -v w1="$1" -v h1="$2" -v w2="$3" -v h2="$4" -v shot="$shot" 'BEGIN {
    rw = w2 / w1; rh = h2 / h1
    if (rw < 1.45 || rw > 1.55 || rh < 1.45 || rh > 1.55) {
      printf "FAILED: %s is %dx%d at 1 and %dx%d at 1.5\n", shot, w1, h1, w2, h2 > "/dev/stderr"; exit 1 }
    printf "%s: %dx%d at 1, %dx%d at 1.5\n", shot, w1, h1, w2, h2 }' || exit 1
done
echo "screenshots in $output/scale-1 and $output/scale-1.5"
