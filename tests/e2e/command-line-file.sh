#!/usr/bin/env bash
# The program opens a file named on its command line; a file chosen later
# that does not load raises the alert and leaves the earlier image on show.
set -euo pipefail
source "$(dirname "$0")/driver.sh"
e2e_init

e2e_make_raw wide.raw --width 2000 --bits 12 --seed 1
# More pixels than a 32-bit count holds: refused before anything is read.
# Sparse, so it costs no disk.
truncate -s 4300000000 "$E2E_TMP/too-big.raw"

e2e_start "$E2E_TMP/wide.raw"
e2e_expect_view wide.raw full fit "with the file named on the command line"
e2e_expect_histogram wide.raw detected "with the file named on the command line"

e2e_choose too-big.raw
e2e_answer_other_window "$E2E_TIMEOUT" Return "after choosing a file that does not load"

e2e_expect_view wide.raw full fit "after a file that does not load"
e2e_expect_histogram wide.raw detected "after a file that does not load"

e2e_quit
echo "PASS: command-line file, then a file that does not load"
