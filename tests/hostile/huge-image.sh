#!/usr/bin/env bash
# An image 40000 columns wide (120 MB of pixels) chosen after a good one: it
# loads, shows fitted to the view, and shows at both ends of the zoom slider.
# At 3.0 its copy would be 120000 x 4512 pixels, more memory than the viewer
# gives a zoom, so it holds the zoom at the largest ratio whose copy fits
# (about 1.494, 59758 x 2246); the picture on screen is the copy at that
# ratio, at its top-left corner and, scrolled to, at its far ends.
set -euo pipefail
here=$(dirname "$0")
source "$here/../e2e/driver.sh"
source "$here/hostile-driver.sh"
e2e_init
# Loading, copying and drawing 180 MB of RGB takes seconds in the sanitizer
# build.
E2E_TIMEOUT=90

e2e_make_raw good.raw --width 700 --bits 12 --seed 5
e2e_make_raw wide.raw --width 40000 --bits 12 --seed 7

e2e_start "$E2E_TMP/good.raw"
e2e_expect_view good.raw full fit "before"

e2e_choose wide.raw
e2e_expect_view wide.raw full fit "after loading the wide image"
hostile_expect_statistics wide.raw "after loading the wide image"

hostile_zoom_to_top
shown=$("$HOSTILE_EXPECTED" zoom "$E2E_TMP/wide.raw" 3.0) || e2e_fail "no zoom for wide.raw"
echo "zoom 3.0 shows at $shown"
e2e_expect_view wide.raw full "$shown" "at the zoom slider's upper end"
hostile_scroll_to_end
hostile_expect_view_end wide.raw "$shown" "at the zoom slider's upper end"

hostile_zoom_to_bottom
e2e_expect_view wide.raw full 0.2 "at the zoom slider's lower end"

hostile_expect_answer "after zooming the wide image"
e2e_quit
echo "PASS: a 40000-column image at every zoom"
