# Steps shared by the hostile-file tests, on top of tests/e2e/driver.sh.
# The caller sets HOSTILE_EXPECTED (hostile-expected) besides what that
# driver needs, and sources this file after it.

# hostile_expect_box info|path TEXT WHAT: the box shows TEXT, pixel for pixel.
hostile_expect_box() {
  local which=$1 text=$2 what=$3 x y
  if [ "$which" = info ]; then x=$INFO_BOX_X y=$INFO_BOX_Y; else x=$PATH_BOX_X y=$PATH_BOX_Y; fi
  "$HOSTILE_EXPECTED" box "$which" "$text" "$E2E_TMP/$which.ppm" || e2e_fail "no expected $which box"
  e2e_wait_region "$E2E_TMP/$which.ppm" $x $y "$what: the $which box does not read '$text'"
}

# The information box shows what FILE's statistics give.
hostile_expect_statistics() {
  local text
  text=$("$HOSTILE_EXPECTED" statistics "$E2E_TMP/$1") || e2e_fail "no statistics of $1"
  hostile_expect_box info "$text" "$2"
}

# hostile_expect_empty_view W H WHAT: the viewer shows no picture, only its
# background, in the W x H pixels at its top-left corner.
hostile_expect_empty_view() {
  "$HOSTILE_EXPECTED" empty-view "$1" "$2" "$E2E_TMP/empty-view.ppm" || e2e_fail "no expected empty view"
  e2e_no_other_window || e2e_fail "$3: another window still covers the main window"
  e2e_wait_region "$E2E_TMP/empty-view.ppm" $VIEWER_X $VIEWER_Y "$3: the viewer is not empty"
}

# hostile_expect_alert SECONDS WHAT: an alert opens within SECONDS and closes
# on Return.
hostile_expect_alert() {
  e2e_answer_other_window "$1" Return "$2"
}

# The program answers a click on "Load RAW" with its file chooser, which
# Escape closes again.
hostile_expect_answer() {
  e2e_click $LOAD_BUTTON_AT
  e2e_wait_until "$E2E_TIMEOUT" "$1: no file chooser after a click on \"Load RAW\"" e2e_find_chooser
  x_client xdotool windowraise "$CHOOSER_WID"
  x_client xdotool windowfocus --sync "$CHOOSER_WID" || e2e_fail "$1: the file chooser did not take the focus"
  x_client xdotool key Escape
  e2e_wait_until "$E2E_TIMEOUT" "$1: the file chooser did not close on Escape" e2e_chooser_gone
}

# The zoom slider dragged to its upper end (3.0) or its lower end (0.2).
hostile_zoom_to_top() {
  local y=${ZOOM_SLIDER_AT#* }
  e2e_drag ${ZOOM_SLIDER_AT% *} "$y" 790 "$y"
}
hostile_zoom_to_bottom() {
  local y=${ZOOM_SLIDER_AT#* }
  e2e_drag ${ZOOM_SLIDER_AT% *} "$y" 0 "$y"
}

# Drags both of the viewer's scrollbars past their far ends: each thumb is
# pressed at its start (just after the arrow button, as a new picture shows
# from its top-left corner) and let go beyond the window.
hostile_scroll_to_end() {
  local right=$((VIEWER_X + VIEWER_W - 3)) bottom=$((VIEWER_Y + VIEWER_H - 3))
  e2e_drag $((VIEWER_X + 8)) $bottom 1200 $bottom
  e2e_drag $right $((VIEWER_Y + 8)) $right 1000
}

# hostile_expect_view_end FILE ZOOM WHAT: the viewer, scrolled to its far
# ends, shows the full-range render of FILE at ZOOM there, pixel for pixel.
hostile_expect_view_end() {
  "$EXPECTED" view "$E2E_TMP/$1" full "$2" "$E2E_TMP/view-end.ppm" end || e2e_fail "no expected end view of $1"
  e2e_no_other_window || e2e_fail "$3: another window still covers the main window"
  e2e_wait_region "$E2E_TMP/view-end.ppm" $VIEWER_X $VIEWER_Y "$3: the viewer does not show the far end of $1 at $2"
}
