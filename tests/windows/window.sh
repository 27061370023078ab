#!/usr/bin/env bash
# The Windows program under Wine on the X server: a file named on its
# command line (by a non-ASCII name, as Windows passes it) shows the viewer
# and histogram pixels that the Linux end-to-end test expects, computed by the
# same expected-picture program; PageDown then opens the next file of the
# folder, a Japanese name.
set -euo pipefail
source "$(dirname "$0")/wine.sh"
[ -x "$EXPECTED" ] || fail "no e2e-expected in the Linux build $LINUX_BUILD"
source "$SOURCE_DIR/tests/e2e/driver.sh"
source "$(dirname "$0")/wine-driver.sh"
e2e_init

german=$'Z\xc3\xa4hne_\xc3\xbc.raw'
japanese=$'Z\xc3\xa4hne_\xc3\xbc_\xe6\xad\xaf\xe7\xa7\x91.raw'
# The second name sorts after the first whatever the order of bytes above
# 0x7F: they part at "." and "_".
e2e_make_raw "$german" --width 2000 --bits 12 --seed 1
e2e_make_raw "$japanese" --width 1200 --bits 14 --seed 5

e2e_start "$(windows_path "$E2E_TMP/$german")"
e2e_expect_view "$german" full fit "with the file named on the command line"
e2e_expect_histogram "$german" detected "with the file named on the command line"

x_client xdotool windowfocus --sync "$MAIN_WID" || e2e_fail "the main window did not take the focus"
x_client xdotool key Next
e2e_expect_view "$japanese" full fit "after PageDown"
e2e_expect_histogram "$japanese" detected "after PageDown"

e2e_quit
echo "PASS: the Windows program shows a file named on its command line, and the next one"
