#!/usr/bin/env bash
# The installed program, started from PATH the way its desktop entry starts
# it, opens a file and shows it as the end-to-end tests expect. Run by
# scripts/test-install on the 24-bit X server named by DISPLAY, with
# EXPECTED (e2e-expected) and MAKE_RAW (make-raw) from the build tree.
set -euo pipefail
source "$(dirname "$0")/../e2e/driver.sh"

entry=/usr/share/applications/dental-raw-viewer.desktop
[ -f "$entry" ] || e2e_fail "no installed desktop entry at $entry"
read -r APP field <<<"$(sed -n 's/^Exec=//p' "$entry")"
[ "$field" = "%f" ] || e2e_fail "the desktop entry does not pass the file as %f"
[ "$(command -v "$APP")" = /usr/bin/dental-raw-viewer ] \
  || e2e_fail "'$APP' on PATH is $(command -v "$APP" || echo nothing), not the installed program"

e2e_init
e2e_make_raw installed.raw --width 1800 --bits 12 --seed 7
e2e_start "$E2E_TMP/installed.raw"
e2e_expect_view installed.raw full fit "the installed program"
e2e_expect_histogram installed.raw detected "the installed program"
e2e_quit
echo "PASS: the installed program shows a file"
