#!/usr/bin/env bash
# The installer CPack builds with NSIS, run silently under Wine: the program
# lands in Program Files with its console tool and the file-format
# description, the Start-menu entry starts it showing a file (the pixels the
# Linux end-to-end test expects), the uninstaller is registered and, run
# silently, leaves nothing under Program Files or in the uninstall key. The
# .raw association stays off unless chosen. The portable .zip holds the same
# programs.
set -euo pipefail
source "$(dirname "$0")/wine.sh"
[ -x "$EXPECTED" ] || fail "no e2e-expected in the Linux build $LINUX_BUILD"
source "$SOURCE_DIR/tests/e2e/driver.sh"
e2e_init
E2E_TIMEOUT=60

version=$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' "$SOURCE_DIR/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
(cd "$BUILD_DIR" && cpack -C Release -B "$E2E_TMP/package" >"$E2E_TMP/cpack.log" 2>&1) \
  || fail "CPack did not build the packages: $(tail -n 20 "$E2E_TMP/cpack.log")"
installer=$E2E_TMP/package/dental-raw-viewer-$version-win64.exe
zip=$E2E_TMP/package/dental-raw-viewer-$version-win64.zip
[ -f "$installer" ] || fail "no installer $(basename "$installer")"
[ -f "$zip" ] || fail "no portable archive $(basename "$zip")"
listing=$(unzip -Z1 "$zip") || fail "unzip cannot read $(basename "$zip")"
for name in bin/dental-raw-viewer.exe bin/dental-raw-viewer-cli.exe doc/file-format.txt README.txt \
    doc/FLTK-licence.txt doc/Eigen-licence.txt; do
  grep -qx "dental-raw-viewer-$version-win64/$name" <<<"$listing" || fail "the .zip has no $name"
done
echo "ok: $(basename "$installer") and $(basename "$zip") built"

program_files=$WINEPREFIX/drive_c/Program\ Files
home=$program_files/Dental\ RAW\ viewer
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Dental RAW viewer'
start_menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Dental\ RAW\ viewer
[ ! -e "$home" ] || fail "the program is installed already: $home"

wine_run 120 "$installer" /S || fail "the silent install ended with status $?"
for name in bin/dental-raw-viewer.exe bin/dental-raw-viewer-cli.exe doc/file-format.txt Uninstall.exe \
    doc/Eigen-licence.txt; do
  [ -f "$home/$name" ] || fail "the install did not put $name into $home"
done
grep -q "Mozilla Public License Version 2.0" "$home/doc/Eigen-licence.txt" \
  || fail "doc/Eigen-licence.txt is not the text of the MPL 2.0"
shortcut="$start_menu/Dental RAW viewer.lnk"
[ -f "$shortcut" ] || fail "no Start-menu entry $shortcut"
wine_run 30 reg query "$uninstall_key" /v UninstallString >"$E2E_TMP/reg.txt" 2>&1 \
  || fail "the uninstaller is not registered under $uninstall_key"
grep -q 'Uninstall.exe' "$E2E_TMP/reg.txt" || fail "the registered uninstaller is not Uninstall.exe: $(cat "$E2E_TMP/reg.txt")"
wine_run 30 reg query "$uninstall_key" /v DisplayVersion 2>/dev/null | grep -q "$version" \
  || fail "the uninstall entry does not carry version $version"
if wine_run 30 reg query 'HKLM\Software\Classes\DentalRawViewer.RawImage' >/dev/null 2>&1; then
  fail "the silent install associated .raw files, which is off by default"
fi
echo "ok: silent install into Program Files, Start-menu entry, uninstaller registered, .raw left alone"

[ "$(wine_run 60 "$home/bin/dental-raw-viewer-cli.exe" --version)" = "dental-raw-viewer $version" ] \
  || fail "the installed console tool does not give its version"

# The Start-menu entry, opened as Explorer opens it, with a file.
e2e_make_raw jaw.raw --width 1000 --bits 12 --seed 3
(cd "$E2E_TMP" && exec wine start /wait "$(windows_path "$shortcut")" "$(windows_path "$E2E_TMP/jaw.raw")" \
  2>"$E2E_TMP/app.err") &
APP_PID=$!
find_installed() {
  MAIN_WID=$(x_client xdotool search --onlyvisible --name "^${MAIN_TITLE}( - .+)?\$" 2>/dev/null | head -n1)
  [ -n "$MAIN_WID" ]
}
e2e_wait_until "$E2E_TIMEOUT" "the installed program did not open its window from the Start menu" find_installed
e2e_settle
# The program's other windows, had it any, would not carry the start's pid.
e2e_other_windows() { :; }
e2e_expect_view jaw.raw full fit "the installed program started from the Start menu"
e2e_expect_histogram jaw.raw detected "the installed program started from the Start menu"
e2e_quit
echo "ok: the Start-menu entry starts the installed program showing the file"

# "start /wait" can return while Wine still takes the program down, and
# Windows does not delete a program that runs. On a loaded machine (two
# cores shared with other builds) Wine took over 30 s to let it go.
installed_stopped() { ! pgrep -f 'Dental RAW viewer.bin.dental-raw-viewer.exe' >/dev/null; }
e2e_wait_until "$E2E_TIMEOUT" "the installed program still runs after its window closed" installed_stopped
wine_run 60 "$home/Uninstall.exe" /S || fail "the silent uninstall ended with status $?"
# The uninstaller runs on from a copy of itself in the temporary folder.
gone() { [ ! -e "$home" ] && [ ! -e "$start_menu" ]; }
e2e_wait_until 60 "the uninstaller left $(find "$home" "$start_menu" 2>/dev/null | head -n 5)" gone
timeout 60 wineserver -w || true
if wine_run 30 reg query "$uninstall_key" >/dev/null 2>&1; then
  fail "the uninstall key $uninstall_key is still there"
fi
leftover=$(ls "$program_files" | grep -i dental || true)
[ -z "$leftover" ] || fail "left under Program Files: $leftover"
# The registry query started a Wine server that ends as soon as it is idle,
# and the next script would start its programs while it may still be going:
# it is ended here, so that the next script starts a server of its own.
timeout 30 wineserver -k >/dev/null 2>&1 || true
timeout 30 wineserver -w >/dev/null 2>&1 || true
echo "PASS: silent install, the Start-menu entry showing a file, silent uninstall leaving nothing"
