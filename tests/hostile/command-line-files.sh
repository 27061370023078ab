#!/usr/bin/env bash
# A directory named on the command line: the load alert, no image and the
# statistics say so; the program then opens a good file through the chooser
# as usual. (The file chooser itself opens a directory instead of returning
# it, so the command line is the only way in for one.)
set -euo pipefail
here=$(dirname "$0")
source "$here/../e2e/driver.sh"
source "$here/hostile-driver.sh"
e2e_init

e2e_make_raw good.raw --width 700 --bits 12 --seed 5
mkdir "$E2E_TMP/folder.raw"

e2e_start "$E2E_TMP/folder.raw"
hostile_expect_alert "$E2E_TIMEOUT" "a directory on the command line"
hostile_expect_box info "Image not loaded. size = 0" "after the directory"
hostile_expect_empty_view $VIEWER_W $VIEWER_H "after the directory"

e2e_choose good.raw
e2e_expect_view good.raw full fit "a good file after the directory"
hostile_expect_statistics good.raw "a good file after the directory"
hostile_expect_answer "after the directory"
e2e_quit
echo "PASS: a directory on the command line"
