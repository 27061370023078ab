#!/usr/bin/env bash
# Compiles the Windows resources with the cross windres, links them into a
# resource-only DLL (wrestool reads PE files) and checks what Windows will
# find there: group icon 107 with five 32-bit images (the 256 one stored as
# PNG), the Common-Controls 6.0.0.0 manifest and version 0.1.2.42.
#   check-windows-resources.sh RESOURCE_DIR CONFIGURED_DIR WORK_DIR [PROGRAM.exe]
# CONFIGURED_DIR holds the script and the manifest as CMake wrote them with
# the project's version; the icon stays in RESOURCE_DIR. Given PROGRAM.exe,
# the resources are read from that program instead, as the build linked them.
set -euo pipefail
src=$1
configured=$2
work=$3
program=${4:-}
mkdir -p "$work"
cd "$work"
rm -f ./*.o ./*.dll ./*.bin ./*.ico

fail() { echo "FAIL: $*" >&2; exit 1; }

if [ -n "$program" ]; then
  [ -f "$program" ] || fail "no program $program"
  cp "$program" resources.dll
else
  # The host preprocessor stands in for the cross compiler, which the script
  # does not need: it includes no system headers.
  (cd "$configured" && x86_64-w64-mingw32-windres --preprocessor=cpp --include-dir="$src" \
      -i dental-raw-viewer.rc -O coff -o "$work/resources.o") || fail "windres could not compile dental-raw-viewer.rc"
  x86_64-w64-mingw32-ld --dll -e 0 -o resources.dll resources.o || fail "could not link the resources"
fi

wrestool -x -t 14 -n 107 -o group.ico resources.dll || fail "no group icon 107"
[ -s group.ico ] || fail "no group icon 107"

# Little-endian unsigned integer of $3 bytes at offset $2 of file $1.
uint() { od -An -tu"$3" -j "$2" -N "$3" "$1" | tr -d ' '; }
hexat() { od -An -tx1 -j "$2" -N "$3" "$1" | tr -d ' \n'; }

count=$(uint group.ico 4 2)
[ "$count" = 5 ] || fail "icon 107 has $count images, not 5"
want=(256 48 32 24 16)
for i in 0 1 2 3 4; do
  entry=$((6 + 16 * i))
  w=$(uint group.ico "$entry" 1); [ "$w" = 0 ] && w=256
  bits=$(uint group.ico $((entry + 6)) 2)
  offset=$(uint group.ico $((entry + 12)) 4)
  [ "$w" = "${want[$i]}" ] || fail "image $((i + 1)) is $w pixels wide, not ${want[$i]}"
  [ "$bits" = 32 ] || fail "image of $w pixels has $bits bits, not 32"
  if [ "$w" = 256 ]; then
    [ "$(hexat group.ico "$offset" 8)" = 89504e470d0a1a0a ] || fail "the 256-pixel image is not stored as PNG"
  else
    # A BITMAPINFOHEADER (40 bytes) whose bit count says 32.
    [ "$(uint group.ico "$offset" 4)" = 40 ] || fail "the $w-pixel image is not a bitmap"
    [ "$(uint group.ico $((offset + 14)) 2)" = 32 ] || fail "the $w-pixel bitmap is not 32-bit"
  fi
done

wrestool -x -R -t 24 -n 1 -o manifest.bin resources.dll || fail "no manifest"
tr -d '\n' < manifest.bin | grep -Eq 'name="Microsoft\.Windows\.Common-Controls"[^>]*version="6\.0\.0\.0"' \
  || fail "the manifest does not ask for Common-Controls 6.0.0.0"

wrestool -x -R -t 16 -n 1 -o version.bin resources.dll || fail "no version resource"
# VS_FIXEDFILEINFO starts with the signature 0xFEEF04BD; the file version
# follows at +8 (high word pair) and +12, the product version at +16 and +20.
sig=$(od -An -tx1 -v version.bin | tr -d ' \n' | grep -bo 'bd04effe' | head -n1 | cut -d: -f1)
[ -n "$sig" ] || fail "the version resource has no fixed file info"
base=$((sig / 2))
version() {
  local ms ls
  ms=$(uint version.bin $((base + $1)) 4)
  ls=$(uint version.bin $((base + $1 + 4)) 4)
  echo "$((ms >> 16)).$((ms & 0xffff)).$((ls >> 16)).$((ls & 0xffff))"
}
[ "$(version 8)" = 0.1.2.42 ] || fail "file version is $(version 8), not 0.1.2.42"
[ "$(version 16)" = 0.1.2.42 ] || fail "product version is $(version 16), not 0.1.2.42"
echo "Windows resources: icon 107 (256 PNG, 48, 32, 24, 16 at 32 bits), Common-Controls 6.0.0.0, version 0.1.2.42"
