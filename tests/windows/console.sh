#!/usr/bin/env bash
# The console tool under Wine against the Linux build on the same files:
# --stats records byte for byte (CSV and JSON Lines, non-ASCII names
# included), --export pixels, exit statuses 0, 1 and 2, output redirected to
# a file by the shell and by cmd.exe.
set -euo pipefail
source "$(dirname "$0")/wine.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/drv-win-console.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

german=$'Z\xc3\xa4hne_\xc3\xbc.raw'
japanese=$'\xe6\xad\xaf\xe7\xa7\x91.raw'
"$MAKE_RAW" --width 2000 --bits 12 --seed 1 wide.raw
"$MAKE_RAW" --width 1000 --bits 14 --seed 2 "$german"
"$MAKE_RAW" --width 640 --bits 16 --seed 3 "$japanese"
printf '\x0d\x0a\x1a\x00' >crlf.raw
: >empty.raw

compare_run() {
  local what=$1 want=$2
  shift 2
  local linux=0 windows=0
  "$LINUX_APP" "$@" >linux.out 2>linux.err || linux=$?
  wine_run 60 "$CLI" "$@" >windows.out 2>windows.err || windows=$?
  [ "$linux" = "$want" ] || fail "$what: the Linux build ended with $linux, not $want"
  [ "$windows" = "$want" ] || fail "$what: the Windows tool ended with $windows, not $want: $(cat windows.err)"
  cmp -s linux.out windows.out || fail "$what: the records differ: $(diff linux.out windows.out | head -n 5)"
  echo "ok: $what (status $want, $(wc -c <windows.out) bytes the same)"
}

compare_run "--stats CSV" 0 --stats -j 2 wide.raw "$german" "$japanese" crlf.raw
compare_run "--stats JSON Lines" 0 --stats --json wide.raw "$german" "$japanese"
compare_run "--stats with a missing file" 1 --stats wide.raw missing.raw "$german"
compare_run "--version" 0 --version
status=0
wine_run 60 "$CLI" --no-such-option >windows.out 2>windows.err || status=$?
[ "$status" = 2 ] || fail "a wrong option: the Windows tool ended with $status, not 2"
[ -s windows.err ] && [ ! -s windows.out ] || fail "a wrong option: the usage did not go to standard error alone"
echo "ok: a wrong option ends with 2, usage on standard error"
status=0
wine_run 60 "$CLI" "$german" >windows.out 2>windows.err || status=$?
[ "$status" = 2 ] || fail "a file without an option: the console tool ended with $status, not 2"
# Every command the Linux build's help shows, the console tool's help shows
# under its own name, and so does its word for a line without a command.
commands=$("$LINUX_APP" --help | sed -En 's/^(Usage: | +)dental-raw-viewer (--[a-z0-9-]+).*/\2/p' | grep -vx -- --help)
[ "$(echo "$commands" | wc -l)" -ge 5 ] || fail "the Linux build's help names too few commands: $commands"
for command in $commands; do
  grep -q -- "$command" windows.err || fail "a file without an option: the message does not name $command: $(cat windows.err)"
done
wine_run 60 "$CLI" --help >windows.out 2>windows.err || fail "--help of the console tool failed: $(cat windows.err)"
head -n 1 windows.out | grep -q '^Usage: dental-raw-viewer-cli --' || fail "the console tool's help starts $(head -n 1 windows.out)"
! grep -q 'dental-raw-viewer-cli \[FILE\]' windows.out || fail "the console tool's help offers to open a window"
for command in $commands; do
  grep -Eq -- "^(Usage: | +)dental-raw-viewer-cli $command( |\$)" windows.out \
    || fail "the console tool's help has no line for $command"
done
echo "ok: the console tool sends a line without options to the window's program (status 2), naming every command"

# cmd.exe hands *.raw over as typed; the console tool expands it itself, in
# byte order (the C locale's glob order on Linux), to what bash gives Linux.
(LC_ALL=C; "$LINUX_APP" --stats *.raw) >linux.out 2>/dev/null || true
wine_run 60 "$CLI" --stats '*.raw' >windows.out 2>windows.err || true
cmp -s linux.out windows.out || fail "--stats *.raw: the records differ: $(diff linux.out windows.out | head -n 5)"
[ "$(wc -l <windows.out)" -eq 6 ] || fail "--stats *.raw gave $(wc -l <windows.out) lines, not a header and five records"
echo "ok: the console tool expands *.raw itself"

# cmd.exe's own redirection, and the status it sees (!ERRORLEVEL! is read
# when the echo runs; %ERRORLEVEL% would be read before the line starts).
cmd_run() {
  rm -f cmd.csv cmd.status
  wine_run 60 cmd /v:on /c "$(windows_path "$CLI") --stats $* > cmd.csv & echo status !ERRORLEVEL! > cmd.status" \
    >/dev/null 2>&1 || true
  [ -f cmd.csv ] || fail "cmd.exe's redirection wrote no file"
  [ -f cmd.status ] || fail "cmd.exe did not go on after the console tool"
  "$LINUX_APP" --stats "$@" >linux.csv 2>/dev/null || true
  cmp -s linux.csv cmd.csv || fail "records redirected by cmd.exe differ: $(diff linux.csv cmd.csv | head -n 5)"
}
cmd_run wide.raw "$german"
tr -d "\r" <cmd.status | grep -qx "status 0 *" || fail "cmd.exe saw $(cat cmd.status), not status 0"
cmd_run wide.raw missing.raw
tr -d "\r" <cmd.status | grep -qx "status 1 *" || fail "cmd.exe saw $(cat cmd.status) for a missing file, not status 1"
echo "ok: cmd.exe redirects the records to a file and sees the statuses 0 and 1"

# --export: the same pixels as the Linux build writes, each mode.
for mode in "" --threshold --16bit; do
  "$LINUX_APP" --export linux.png $mode "$german" || fail "the Linux build did not export $mode"
  wine_run 60 "$CLI" --export "windows_$german.png" $mode "$german" 2>windows.err \
    || fail "the Windows tool did not export $mode: $(cat windows.err)"
  [ "$(convert linux.png -depth 16 rgba:- | md5sum)" = "$(convert "windows_$german.png" -depth 16 rgba:- | md5sum)" ] \
    || fail "--export $mode: the pictures differ"
  [ "$(identify -format '%z %[channels]' linux.png)" = "$(identify -format '%z %[channels]' "windows_$german.png")" ] \
    || fail "--export $mode: depth or channels differ"
  echo "ok: --export $mode gives the Linux build's picture"
done
# --export replaces a PNG only: never the file it reads, under its own name
# or another (Windows tells them apart by volume and file index, as Linux by
# device and inode), nor a file that is not a PNG.
cp "$german" before.raw
compare_run "--export onto the file it reads" 1 --export "$german" "$german"
compare_run "--export onto the file it reads, named with ./" 1 --export "./$german" "$german"
compare_run "--export onto a file that is not a PNG" 1 --export "$japanese" "$german"
cmp -s "$german" before.raw || fail "--export changed the file it reads"
"$MAKE_RAW" --width 640 --bits 16 --seed 3 expected.raw
cmp -s "$japanese" expected.raw || fail "--export replaced a file that is not a PNG"
leftovers=$(find . -name '*.tmp')
[ -z "$leftovers" ] || fail "temporary files were left: $leftovers"
echo "PASS: the console tool under Wine"
