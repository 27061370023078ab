#!/usr/bin/env bash
# Ctrl+S and Ctrl+Shift+S of the real program through the toolkit's own save
# chooser: the picture on show lands at full resolution as the command
# line's export writes it, an existing file is replaced only once the user
# confirms, and the counts land as CSV.
set -euo pipefail
source "$(dirname "$0")/driver.sh"
e2e_init

e2e_make_raw jaw.raw --width 1000 --bits 12 --seed 3
"$APP" --export "$E2E_TMP/full.png" "$E2E_TMP/jaw.raw" || e2e_fail "the command line did not export the full range"
"$APP" --export "$E2E_TMP/window.png" --threshold "$E2E_TMP/jaw.raw" \
  || e2e_fail "the command line did not export the threshold render"

e2e_start "$E2E_TMP/jaw.raw"
e2e_expect_view jaw.raw full fit "with the file named on the command line"

same_file() { [ -f "$1" ] && cmp -s "$1" "$2"; }
# The question the chooser asks before it replaces a file.
e2e_answer_confirmation() {
  e2e_answer_other_window "$E2E_TIMEOUT" "$1" "replacing an existing file"
}

e2e_save ctrl+s "Save the picture as PNG" jaw.png saved.png
e2e_wait_until "$E2E_TIMEOUT" "Ctrl+S did not write the full-range picture as the export does" \
  same_file "$E2E_TMP/saved.png" "$E2E_TMP/full.png"
e2e_no_other_window || e2e_fail "a window stayed open after saving"

# Through the threshold window now; saved over the same name, the first
# answer is Escape (keep the file), the second Return (replace it).
x_client xdotool key t
e2e_expect_view jaw.raw detected fit "after the key T"
e2e_save ctrl+s "Save the picture as PNG" jaw.png saved.png
e2e_answer_confirmation Escape
cmp -s "$E2E_TMP/saved.png" "$E2E_TMP/full.png" || e2e_fail "the file changed though replacing it was refused"
e2e_save ctrl+s "Save the picture as PNG" jaw.png saved.png
e2e_answer_confirmation Return
e2e_wait_until "$E2E_TIMEOUT" "the confirmed save did not write the threshold render" \
  same_file "$E2E_TMP/saved.png" "$E2E_TMP/window.png"
leftovers=$(find "$E2E_TMP" -maxdepth 1 -name '*.tmp')
[ -z "$leftovers" ] || e2e_fail "temporary files were left beside the target: $leftovers"

e2e_save ctrl+shift+s "Save the counts as CSV" jaw-counts.csv counts.csv
e2e_wait_until "$E2E_TIMEOUT" "Ctrl+Shift+S wrote no counts" test -s "$E2E_TMP/counts.csv"
python3 - "$E2E_TMP/jaw.raw" "$E2E_TMP/counts.csv" <<'PY' || e2e_fail "the saved counts are not the file's"
import collections, csv, struct, sys
data = open(sys.argv[1], "rb").read()
levels = struct.unpack("<%dH" % (len(data) // 2), data[: len(data) // 2 * 2])
want = [("level", "count")] + [(str(l), str(c)) for l, c in sorted(collections.Counter(levels).items())]
got = [tuple(row) for row in csv.reader(open(sys.argv[2], newline=""))]
sys.exit(0 if got == want else 1)
PY

e2e_quit
echo "PASS: the picture and the counts saved from the window"
