#!/usr/bin/env bash
# A user of the Windows program under Wine: "Load RAW" through Windows' file
# chooser (Wine's) on a non-ASCII name pasted into it, the zoom slider dragged to its upper
# end (3.0), PageDown to the next file of the folder, and Ctrl+S through the
# save chooser replacing an existing PNG once Windows' own question is
# answered. Every picture is the one the Linux end-to-end test expects; the
# saved PNG holds the pixels of the Linux build's --export of the same file.
set -euo pipefail
source "$(dirname "$0")/wine.sh"
[ -x "$EXPECTED" ] || fail "no e2e-expected in the Linux build $LINUX_BUILD"
source "$SOURCE_DIR/tests/e2e/driver.sh"
source "$(dirname "$0")/wine-driver.sh"
e2e_init

german=$'Z\xc3\xa4hne_\xc3\xbc'
japanese=$'Z\xc3\xa4hne_\xc3\xbc_\xe6\xad\xaf\xe7\xa7\x91'
# The second name sorts after the first whatever the order of bytes above
# 0x7F: they part at "." and "_".
e2e_make_raw "$german.raw" --width 600 --bits 12 --seed 3
e2e_make_raw "$japanese.raw" --width 800 --bits 14 --seed 4
# The PNG that Ctrl+S replaces: a picture of another file.
"$LINUX_APP" --export "$E2E_TMP/$japanese.png" "$E2E_TMP/$german.raw" || e2e_fail "no PNG to replace"
"$LINUX_APP" --export "$E2E_TMP/linux.png" "$E2E_TMP/$japanese.raw" || e2e_fail "no Linux export"

# e2e_choose_pasted PATH: "Load RAW", then PATH pasted into the chooser's
# name field from the X clipboard, then Return. xdotool types a character
# that no key of the layout gives (ä) by mapping a spare key to it for a
# moment, and Wine can read that key after it is unmapped again; a paste
# reaches Wine whole.
e2e_choose_pasted() {
  printf '%s' "$1" | xclip -selection clipboard -loops 1 -quiet >/dev/null 2>&1 &
  local clip=$!
  e2e_click $LOAD_BUTTON_AT
  e2e_wait_until "$E2E_TIMEOUT" "the file chooser did not open after a click on \"Load RAW\"" e2e_find_chooser
  x_client xdotool windowraise "$CHOOSER_WID"
  x_client xdotool windowfocus --sync "$CHOOSER_WID" || e2e_fail "the file chooser did not take the focus"
  x_client xdotool key ctrl+v
  x_client xdotool key Return
  e2e_wait_until "$E2E_TIMEOUT" "the file chooser did not close after pasting $1" e2e_chooser_gone
  kill "$clip" 2>/dev/null || true
}

e2e_start
e2e_choose_pasted "$(windows_path "$E2E_TMP/$german.raw")"
e2e_expect_view "$german.raw" full fit "after loading through Windows' chooser"
e2e_expect_histogram "$german.raw" detected "after loading through Windows' chooser"

e2e_drag $ZOOM_SLIDER_AT 760
e2e_expect_view "$german.raw" full 3.0 "after dragging the zoom slider to its upper end"

x_client xdotool windowfocus --sync "$MAIN_WID" || e2e_fail "the main window did not take the focus"
x_client xdotool key Next
e2e_expect_view "$japanese.raw" full 3.0 "after PageDown"
e2e_expect_histogram "$japanese.raw" detected "after PageDown"

x_client xdotool windowfocus --sync "$MAIN_WID" || e2e_fail "the main window did not take the focus"
x_client xdotool key ctrl+s
e2e_wait_until "$E2E_TIMEOUT" "the save chooser did not open on Ctrl+S" e2e_find_titled "Save the picture as PNG"
x_client xdotool windowraise "$TITLED_WID"
x_client xdotool windowfocus --sync "$TITLED_WID" || e2e_fail "the save chooser did not take the focus"
# The chooser proposes "<name>.png" in the image's folder: that name is taken.
x_client xdotool key Return
# Windows asks before it replaces a file; Y is its "Yes".
e2e_answer_other_window "$E2E_TIMEOUT" y "replacing $japanese.png"
same_pixels() {
  [ "$(convert "$E2E_TMP/$japanese.png" -depth 16 rgba:- 2>/dev/null | md5sum)" = \
    "$(convert "$E2E_TMP/linux.png" -depth 16 rgba:- | md5sum)" ]
}
e2e_wait_until "$E2E_TIMEOUT" "Ctrl+S did not replace $japanese.png with the Linux export's picture" same_pixels
leftovers=$(find "$E2E_TMP" -maxdepth 1 -name '*.tmp')
[ -z "$leftovers" ] || e2e_fail "temporary files were left beside the target: $leftovers"

e2e_quit
echo "PASS: Windows' chooser, zoom to 3.0, PageDown and Ctrl+S replacing a PNG under Wine"
