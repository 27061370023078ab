# End-to-end driver for dental-raw-viewer: starts the real program on the X
# server named by DISPLAY, drives it with xdotool and compares screenshots
# with pictures computed from the files. Sourced by the test scripts.
#
# The caller sets APP (the program), EXPECTED (e2e-expected) and MAKE_RAW
# (make-raw), then calls e2e_init. Every wait is bounded and every failure
# says what did not happen; the program and the temporary directory go away
# on exit whatever happens.

E2E_TIMEOUT=${E2E_TIMEOUT:-15}
# Tesseract's OpenMP threads spin while they wait for each other, which on a
# loaded machine (ctest -j, a small CI runner) makes one read of the
# statistics box take up to a minute instead of a third of a second; the
# strips are small, one thread reads them as fast.
export OMP_THREAD_LIMIT=1
MAIN_TITLE="Greyloom & Vorquil & Tessaride Test w/ FLTK"
CHOOSER_TITLE="Choose a RAW image file to open"

# e2e_geometry [W H]: where the main window of W x H (800 x 700 by default)
# puts its widgets and the rows of its status strip, in window coordinates,
# as the window itself lays them out: VIEWER_X, HISTOGRAM_Y, LOAD_BUTTON_AT,
# READOUT_Y, TOOL_ROW_Y, STATISTICS_BOX and the others.
e2e_geometry() {
  local assignments
  assignments=$("$EXPECTED" geometry "$@") || { echo "FAIL: e2e-expected gives no geometry" >&2; exit 1; }
  eval "$assignments"
}
e2e_geometry

APP_PID=
MAIN_WID=

e2e_init() {
  E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/drv-e2e.XXXXXX")
  trap e2e_cleanup EXIT
  [ -n "${DISPLAY:-}" ] || e2e_fail "DISPLAY is not set; run under a 24-bit Xvfb"
  # FLTK's own file chooser, not GTK's, whatever the machine has: the tests
  # type into its Filename field. The option lives in the user's FLTK
  # preferences, so HOME points at a fresh one.
  export HOME=$E2E_TMP/home
  mkdir -p "$HOME/.fltk/fltk.org"
  printf '; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n[.]\n\n[./options]\nFNFCUsesGTK:0\n' \
    >"$HOME/.fltk/fltk.org/fltk.prefs"
}

# x_client COMMAND...: runs an X client, again when the server turned its
# connection away (the virtual X servers here refuse a fair share of
# connections made right after another client closed one); any other
# failure is the command's own.
x_client() {
  local attempt status=0
  for attempt in $(seq 1 100); do
    status=0
    "$@" 2>"$E2E_TMP/x_client.err" && return 0 || status=$?
    grep -qiE "can't open display|unable to open (x server|display)|failed creating new xdo" "$E2E_TMP/x_client.err" \
      || break
    sleep 0.05
  done
  cat "$E2E_TMP/x_client.err" >&2
  return $status
}

e2e_cleanup() {
  if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
    kill "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
  fi
  if [ -n "${E2E_KEEP:-}" ]; then
    echo "kept $E2E_TMP"
  else
    # A helper the program left (Wine's, say) may still write into the
    # folder for a moment; the test's result is not the removal's.
    rm -rf "$E2E_TMP" 2>/dev/null || { sleep 1; rm -rf "$E2E_TMP" || true; }
  fi
}

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ -n "${E2E_TMP:-}" ] && [ -n "${DISPLAY:-}" ]; then
    import -window root -depth 8 "$E2E_TMP/failure.png" 2>/dev/null || true
  fi
  exit 1
}

# e2e_wait_until SECONDS MESSAGE COMMAND...: runs COMMAND every 0.1 s until
# it succeeds; fails with MESSAGE when SECONDS pass first.
e2e_wait_until() {
  local seconds=$1 message=$2
  shift 2
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $end ] || e2e_fail "$message (waited ${seconds}s)"
    sleep 0.1
  done
}

# A RAW file of the synthetic radiograph in the program's start directory.
e2e_make_raw() {
  local name=$1
  shift
  "$MAKE_RAW" "$@" "$E2E_TMP/$name" || e2e_fail "make-raw could not write $name"
}

# e2e_start [ARG]: starts the program with its start directory $E2E_TMP (the
# directory part of argv[0]) and waits for its window.
e2e_start() {
  local attempt
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    (cd "$E2E_TMP" && exec -a "$E2E_TMP/dental-raw-viewer" "$APP" "$@" 2>"$E2E_TMP/app.err") &
    APP_PID=$!
    e2e_wait_until "$E2E_TIMEOUT" "the main window did not appear" e2e_main_or_exited
    [ -n "$MAIN_WID" ] && break
    # Only a connection the server refused is worth another start.
    local status=0
    wait "$APP_PID" || status=$?
    APP_PID=
    grep -q "Can't open display" "$E2E_TMP/app.err" \
      || e2e_fail "the program ended with status $status before showing its window: $(cat "$E2E_TMP/app.err")"
    sleep 0.1
  done
  [ -n "$MAIN_WID" ] || e2e_fail "the program could not connect to the X server"
  e2e_settle
}

e2e_main_or_exited() {
  e2e_find_main || ! kill -0 "$APP_PID" 2>/dev/null
}

e2e_find_main() {
  MAIN_WID=$(x_client xdotool search --onlyvisible --pid "$APP_PID" --name "^${MAIN_TITLE}( - .+)?\$" 2>/dev/null | head -n1)
  [ -n "$MAIN_WID" ]
}

# The program's visible windows other than the main window, one id a line.
e2e_other_windows() {
  x_client xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | grep -vx "$MAIN_WID" || true
}

e2e_no_other_window() { [ -z "$(e2e_other_windows)" ]; }
e2e_some_other_window() { [ -n "$(e2e_other_windows)" ]; }

# e2e_answer_other_window SECONDS KEY WHAT: another window of the program (an
# alert, a question) opens within SECONDS, takes KEY and closes.
e2e_answer_other_window() {
  e2e_wait_until "$1" "$3: no alert or question opened" e2e_some_other_window
  local box
  box=$(e2e_other_windows | head -n1)
  x_client xdotool windowraise "$box"
  x_client xdotool windowfocus --sync "$box" || e2e_fail "$3: the window that opened did not take the focus"
  x_client xdotool key "$2"
  e2e_wait_until "$E2E_TIMEOUT" "$3: the window that opened did not close on $2" e2e_no_other_window
}

# e2e_find_titled TITLE: the program's visible window of that title, in
# TITLED_WID. xdotool ORs its conditions unless told --all.
e2e_find_titled() {
  TITLED_WID=$(x_client xdotool search --all --onlyvisible --pid "$APP_PID" --name "^$1\$" 2>/dev/null | head -n1)
  [ -n "$TITLED_WID" ]
}

# Waits until the program has handled every event sent so far: an X round
# trip to its window, then a moment for the program's own redraw.
e2e_settle() {
  x_client xdotool getwindowgeometry "$MAIN_WID" >/dev/null 2>&1 || e2e_fail "the main window is gone"
  sleep 0.2
}

e2e_click() {
  x_client xdotool mousemove --window "$MAIN_WID" "$1" "$2" click 1 || e2e_fail "could not click at $1,$2"
}

# e2e_drag X Y TO_X [TO_Y]: presses at (X, Y), moves to (TO_X, TO_Y), TO_Y
# being Y by default, and releases there once the program has had the moves.
# FLTK folds pointer motion into the next event it handles, and a slider or a
# pan takes its position from the motion, not from the release: a release
# sent with the last move can leave it where the move before put it.
# A slider dragged past its end stops at that end, wherever the thumb was.
e2e_drag() {
  local to_y=${4:-$2}
  x_client xdotool mousemove --window "$MAIN_WID" "$1" "$2" mousedown 1 || e2e_fail "could not press at $1,$2"
  x_client xdotool mousemove --window "$MAIN_WID" $(( ($1 + $3) / 2 )) $(( ($2 + to_y) / 2 ))
  x_client xdotool mousemove --window "$MAIN_WID" "$3" "$to_y"
  e2e_settle
  x_client xdotool mouseup 1 || e2e_fail "could not release at $3,$to_y"
}

e2e_find_chooser() {
  CHOOSER_WID=$(x_client xdotool search --onlyvisible --name "^${CHOOSER_TITLE}\$" 2>/dev/null | head -n1)
  [ -n "$CHOOSER_WID" ]
}
e2e_chooser_gone() { ! e2e_find_chooser; }

# e2e_choose NAME: "Load RAW", then NAME typed into the chooser's Filename
# field after the start directory it shows, then Return.
e2e_choose() {
  local name=$1
  e2e_click $LOAD_BUTTON_AT
  e2e_wait_until "$E2E_TIMEOUT" "the file chooser did not open after a click on \"Load RAW\"" e2e_find_chooser
  # No window manager: the chooser gets the keyboard only when given it.
  x_client xdotool windowraise "$CHOOSER_WID"
  x_client xdotool windowfocus --sync "$CHOOSER_WID" || e2e_fail "the file chooser did not take the focus"
  x_client xdotool type --delay 15 "$name"
  x_client xdotool key Return
  e2e_wait_until "$E2E_TIMEOUT" "the file chooser did not close after choosing $name" e2e_chooser_gone
}

# e2e_save KEYS TITLE PROPOSED NAME: the save chooser that KEYS open in the
# main window, NAME in place of the name PROPOSED that it shows, then Return.
e2e_save() {
  local keys=$1 title=$2 proposed=$3 name=$4
  x_client xdotool windowfocus --sync "$MAIN_WID" || e2e_fail "the main window did not take the focus"
  x_client xdotool key "$keys"
  e2e_wait_until "$E2E_TIMEOUT" "\"$title\" did not open on $keys" e2e_find_titled "$title"
  x_client xdotool windowraise "$TITLED_WID"
  x_client xdotool windowfocus --sync "$TITLED_WID" || e2e_fail "\"$title\" did not take the focus"
  # The toolkit's chooser shows the image's folder and the proposed name in
  # it; the name is rubbed out and NAME typed after the folder, as
  # completion in that field only follows typing at its end.
  x_client xdotool key End
  local i
  for i in $(seq 1 ${#proposed}); do x_client xdotool key BackSpace; done
  x_client xdotool type --delay 15 "$name"
  x_client xdotool key Return
}

# Where the toolkit's chooser (490 x 380 as it opens) keeps its list, whose
# background is white, and its OK button, from the window's bottom-right
# corner; a column of the list right of the names.
CHOOSER_LIST_TOP=47 CHOOSER_LIST_BELOW=112 CHOOSER_LIST_COLUMN=300
CHOOSER_OK_FROM_RIGHT=135 CHOOSER_OK_FROM_BOTTOM=23

# e2e_selected_row_of CHOOSER: one item of its list is selected, not the
# one at PREVIOUS_TOP (that of the name typed before, which can still be on
# show); its rows in SELECTED_TOP and SELECTED_BOTTOM.
e2e_selected_row_of() {
  local h rows
  h=$(x_client xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
  x_client import -window "$1" -depth 8 "ppm:$E2E_TMP/chooser.ppm" 2>/dev/null || return 1
  rows=$("$EXPECTED" selectedrow "$E2E_TMP/chooser.ppm" $CHOOSER_LIST_COLUMN $CHOOSER_LIST_TOP \
    $((h - CHOOSER_LIST_TOP - CHOOSER_LIST_BELOW)) 2>/dev/null) || return 1
  read -r SELECTED_TOP SELECTED_BOTTOM <<<"$rows"
  [ "$SELECTED_TOP" != "$PREVIOUS_TOP" ]
}

# e2e_choose_several KEYS TITLE NAME...: the multi-select chooser that KEYS
# open in the main window, every NAME of its folder chosen, then OK. Typing a
# name the list holds selects its item alone, so each name is typed in turn
# to find its row, and the ones before the last are added again by
# Ctrl+click, which adds an item to the selection.
e2e_choose_several() {
  local keys=$1 title=$2
  shift 2
  x_client xdotool windowfocus --sync "$MAIN_WID" || e2e_fail "the main window did not take the focus"
  x_client xdotool key "$keys"
  e2e_wait_until "$E2E_TIMEOUT" "\"$title\" did not open on $keys" e2e_find_titled "$title"
  local chooser=$TITLED_WID name rows=() i
  x_client xdotool windowraise "$chooser"
  x_client xdotool windowfocus --sync "$chooser" || e2e_fail "\"$title\" did not take the focus"
  PREVIOUS_TOP=
  local typed=
  for name in "$@"; do
    # Rubbing a name out empties the selection too, so the last one stays.
    for i in $(seq 1 ${#typed}); do x_client xdotool key BackSpace; done
    x_client xdotool type --delay 15 "$name"
    typed=$name
    e2e_wait_until "$E2E_TIMEOUT" "\"$title\": typing $name did not select its item alone" \
      e2e_selected_row_of "$chooser"
    rows+=($(( (SELECTED_TOP + SELECTED_BOTTOM) / 2 )))
    PREVIOUS_TOP=$SELECTED_TOP
  done
  for i in "${rows[@]:0:${#rows[@]}-1}"; do
    x_client xdotool mousemove --window "$chooser" $CHOOSER_LIST_COLUMN "$i" keydown ctrl click 1 keyup ctrl \
      || e2e_fail "\"$title\": could not Ctrl+click the item at row $i"
  done
  local w h
  read -r w h <<<"$(x_client xdotool getwindowgeometry "$chooser" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')"
  x_client xdotool mousemove --window "$chooser" $((w - CHOOSER_OK_FROM_RIGHT)) $((h - CHOOSER_OK_FROM_BOTTOM)) click 1 \
    || e2e_fail "\"$title\": could not click OK"
  e2e_wait_until "$E2E_TIMEOUT" "\"$title\" did not close on OK" e2e_no_other_window
}

e2e_shot() {
  x_client import -window "$MAIN_WID" -depth 8 "ppm:$1" 2>/dev/null || e2e_fail "no screenshot of the main window"
}

# e2e_region_matches EXPECTED.ppm X Y: a fresh screenshot holds the picture
# at (X, Y); the difference is kept in E2E_LAST_DIFF.
e2e_region_matches() {
  e2e_shot "$E2E_TMP/shot.ppm"
  E2E_LAST_DIFF=$("$EXPECTED" compare "$1" "$E2E_TMP/shot.ppm" "$2" "$3")
}

# e2e_wait_region PPM X Y FAILURE: waits, within the bound, until the window
# shows the picture PPM with its top-left corner at (X, Y); fails with
# FAILURE and the first difference otherwise.
e2e_wait_region() {
  local ppm=$1 x=$2 y=$3 failure=$4
  local end=$((SECONDS + E2E_TIMEOUT))
  until e2e_region_matches "$ppm" "$x" "$y"; do
    [ $SECONDS -lt $end ] || e2e_fail "$failure: $E2E_LAST_DIFF"
    sleep 0.1
  done
}

# e2e_expect_view FILE MODE ZOOM WHAT [SCROLLX SCROLLY]: the viewer shows FILE
# rendered in MODE at ZOOM (see e2e-expected), scrolled by (SCROLLX,
# SCROLLY), pixel for pixel.
e2e_expect_view() {
  local file=$1 mode=$2 zoom=$3 what=$4 sx=${5:-0} sy=${6:-0}
  "$EXPECTED" view "$E2E_TMP/$file" "$mode" "$zoom" "$E2E_TMP/view.ppm" "$sx" "$sy" \
    || e2e_fail "no expected view of $file"
  # A window that has just been closed (a chooser, its name field's list
  # of suggestions under Wine) can stay mapped for a moment.
  e2e_wait_until "$E2E_TIMEOUT" "$what: another window still covers the main window" e2e_no_other_window
  e2e_wait_region "$E2E_TMP/view.ppm" $VIEWER_X $VIEWER_Y \
    "$what: the viewer does not show $file ($mode, zoom $zoom, scrolled $sx,$sy)"
}

# e2e_expect_histogram FILE MODE WHAT [log]: the histogram drawer shows the
# bars of FILE with the band of MODE, on the log scale with `log`.
e2e_expect_histogram() {
  local file=$1 mode=$2 what=$3
  "$EXPECTED" histogram "$E2E_TMP/$file" "$mode" "$E2E_TMP/histogram.ppm" ${4:-} \
    || e2e_fail "no expected histogram of $file"
  e2e_wait_region "$E2E_TMP/histogram.ppm" $HISTOGRAM_X $HISTOGRAM_Y \
    "$what: the histogram does not show $file ($mode)"
}

# Closes the main window as a user would (Escape, or with `close` the window
# manager's close button) and expects a clean exit.
e2e_quit() {
  if [ "${1:-}" = close ]; then
    x_client "$EXPECTED" close "$MAIN_WID" || e2e_fail "could not ask the main window to close"
  else
    x_client xdotool windowfocus --sync "$MAIN_WID" 2>/dev/null || true
    x_client xdotool key Escape
  fi
  local end=$((SECONDS + E2E_TIMEOUT))
  while kill -0 "$APP_PID" 2>/dev/null; do
    [ $SECONDS -lt $end ] || e2e_fail "the program did not end when its window was closed"
    sleep 0.1
  done
  local status=0
  wait "$APP_PID" || status=$?
  APP_PID=
  [ "$status" = 0 ] || e2e_fail "the program ended with status $status: $(cat "$E2E_TMP/app.err")"
}

# e2e_read_line Y: one text line of the statistics box, the strip of
# READOUT_W x READOUT_H from (READOUT_X, Y), read off a fresh screenshot by
# OCR (Courier 11, scaled up 3x), spaces squeezed, into E2E_LINE.
e2e_read_line() {
  e2e_shot "$E2E_TMP/shot.ppm"
  convert "$E2E_TMP/shot.ppm" -crop "${READOUT_W}x${READOUT_H}+${READOUT_X}+$1" +repage -resize 300% \
    "$E2E_TMP/line.png" || e2e_fail "could not cut the line at y = $1 out of the screenshot"
  E2E_LINE=$(tesseract "$E2E_TMP/line.png" stdout --psm 7 2>/dev/null | tr -s ' \n' ' ' | sed 's/ *$//')
}

# The line the pointer readout draws on the status strip's bottom row.
e2e_read_readout() {
  e2e_read_line $READOUT_Y
  E2E_READOUT=$E2E_LINE
}

e2e_readout_is() {
  e2e_read_readout
  [ "$E2E_READOUT" = "$1" ]
}

# A blank readout is checked pixel by pixel: OCR can read letters into a
# white strip.
e2e_expect_blank_readout() {
  convert -size "${READOUT_W}x${READOUT_H}" xc:white -depth 8 "ppm:$E2E_TMP/blank.ppm" \
    || e2e_fail "could not make a blank strip"
  e2e_wait_region "$E2E_TMP/blank.ppm" $READOUT_X $READOUT_Y "$1: the readout line is not blank"
}

# e2e_expect_readout FILE MODE ZOOM SCROLLX SCROLLY VX VY WHAT [RAW]: the
# readout names the pixel that the view at that zoom and scroll shows at
# (VX, VY); with RAW, FILE is the corrected frame of RAW.
e2e_expect_readout() {
  local expected
  expected=$("$EXPECTED" readout "$E2E_TMP/$1" "$2" "$3" "$4" "$5" "$6" "$7" ${9:+"$E2E_TMP/$9"}) \
    || e2e_fail "no expected readout for $1"
  local end=$((SECONDS + E2E_TIMEOUT))
  until e2e_readout_is "$expected"; do
    [ $SECONDS -lt $end ] || e2e_fail "$8: the readout reads \"$E2E_READOUT\", not \"$expected\""
    sleep 0.1
  done
}

# The statistics box (STATISTICS_BOX), its strip with it, read by OCR as the
# readout is, a line of text a line. A lone 0 reads as a sign, so the lines
# compared should have none.
e2e_read_statistics() {
  e2e_shot "$E2E_TMP/shot.ppm"
  convert "$E2E_TMP/shot.ppm" -crop "$STATISTICS_BOX" +repage -resize 300% "$E2E_TMP/statistics.png" \
    || e2e_fail "could not cut the statistics box out of the screenshot"
  E2E_STATISTICS=$(tesseract "$E2E_TMP/statistics.png" stdout --psm 6 2>/dev/null | tr -s ' ' | sed 's/ *$//')
}

# e2e_statistics_line_is TEXT [prefix]: a line of the box reads TEXT, or
# with `prefix` begins with it.
e2e_statistics_line_is() {
  e2e_read_statistics
  local line
  while IFS= read -r line; do
    if [ "${2:-}" = prefix ]; then
      [[ "$line" == "$1"* ]] && return 0
    else
      [ "$line" = "$1" ] && return 0
    fi
  done <<<"$E2E_STATISTICS"
  return 1
}

# e2e_expect_statistics_line TEXT WHAT [prefix]: waits, within the bound,
# for that line in the statistics box.
e2e_expect_statistics_line() {
  local end=$((SECONDS + E2E_TIMEOUT))
  until e2e_statistics_line_is "$1" "${3:-}"; do
    [ $SECONDS -lt $end ] || e2e_fail "$2: no line of the statistics box reads \"$1\"; it reads: $E2E_STATISTICS"
    sleep 0.1
  done
}
