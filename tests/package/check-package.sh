#!/usr/bin/env bash
# Checks of the installed files and of the Debian package, one per call:
#   check-package.sh stage CMAKE BUILD_DIR STAGE_DIR   install into STAGE_DIR/usr
#   check-package.sh deb CPACK BUILD_DIR DEB_DIR        package into DEB_DIR
#   check-package.sh desktop SHARE_DIR                  desktop entry and its icons
#   check-package.sh appstream METAINFO SHARE_DIR       metainfo and its launchable
#   check-package.sh man PAGE.gz                        manual page formats cleanly
#   check-package.sh mime SHARE_DIR                     MIME package and its weight
#   check-package.sh lintian DEB_DIR                    no lintian error or warning
#   check-package.sh contents DEB_DIR VERSION EXPECTED  fields, depends, files
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

TMP=$(mktemp -d "${TMPDIR:-/tmp}/drv-package.XXXXXX")
trap 'rm -rf "$TMP"' EXIT

# The one .deb a packaging run left in DIR.
the_deb() {
  local debs=("$1"/dental-raw-viewer_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one dental-raw-viewer .deb in $1"
  echo "${debs[0]}"
}

# desktop_key FILE KEY: the value of KEY in the desktop entry.
desktop_key() { sed -n "s/^$2=//p" "$1"; }

check_desktop() {
  local share=$1
  local entry=$share/applications/dental-raw-viewer.desktop
  [ -f "$entry" ] || fail "no desktop entry at $entry"
  local out status=0
  out=$(desktop-file-validate "$entry" 2>&1) || status=$?
  [ -z "$out" ] || echo "$out"
  [ $status -eq 0 ] || fail "desktop-file-validate rejects the entry"
  ! grep -qE '(error|warning):' <<<"$out" || fail "desktop-file-validate warns about the entry"

  local exec
  exec=$(desktop_key "$entry" Exec)
  [ "$exec" = "dental-raw-viewer %f" ] || fail "Exec is '$exec', not the program with one file (%f)"
  # Every size of the window icon is installed, each image of its folder's size.
  local icon size found=0
  icon=$(desktop_key "$entry" Icon)
  for size in 16 24 32 48 256; do
    local png=$share/icons/hicolor/${size}x${size}/apps/$icon.png
    [ -f "$png" ] || fail "no $size px icon at $png"
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png is not ${size}x${size}"
    found=$((found + 1))
  done
  [ "$(find "$share/icons" -type f | wc -l)" -eq $found ] || fail "icons other than the five sizes are installed"
}

check_appstream() {
  local metainfo=$1 share=$2
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli does not validate $metainfo"
  local launchable
  launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
  [ -f "$share/applications/$launchable" ] || fail "the launchable '$launchable' is not installed"
}

check_man() {
  local page=$1
  [ -f "$page" ] || fail "no manual page at $page"
  local status=0
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$TMP/page.txt" 2>"$TMP/warnings.txt" || status=$?
  if [ -s "$TMP/warnings.txt" ]; then
    cat "$TMP/warnings.txt" >&2
    fail "the manual page formats with warnings"
  fi
  [ $status -eq 0 ] || fail "man could not format $page"
  local section
  for section in NAME SYNOPSIS DESCRIPTION "FILE FORMAT" OPTIONS KEYS "EXIT STATUS" EXAMPLES; do
    grep -qx "$section" "$TMP/page.txt" || fail "the manual page has no $section section"
  done
}

check_mime() {
  local share=$1
  local ours=$share/mime/packages/dental-raw-viewer.xml
  [ -f "$ours" ] || fail "no MIME package at $ours"
  # A database of our package beside freedesktop's, as update-mime-database
  # builds it on an installed system. It prints parse errors but exits 0, so
  # what it wrote is what tells.
  mkdir -p "$TMP/mime/packages"
  cp "$ours" /usr/share/mime/packages/freedesktop.org.xml "$TMP/mime/packages/"
  update-mime-database "$TMP/mime" 2>&1 | grep -v "not in the search path" | grep . || true
  grep -qx 'image/x-dental-raw' "$TMP/mime/types" || fail "the database has no image/x-dental-raw"
  [ -f "$TMP/mime/image/x-dental-raw.xml" ] || fail "the database has no description of image/x-dental-raw"
  local line weight
  line=$(grep ':image/x-dental-raw:\*\.raw$' "$TMP/mime/globs2") || fail "image/x-dental-raw does not match *.raw"
  weight=${line%%:*}
  # Camera formats that also use .raw keep precedence over a headerless file.
  local others
  others=$(grep ':\*\.raw$' "$TMP/mime/globs2" | grep -v ':image/x-dental-raw:')
  [ -n "$others" ] || fail "freedesktop's database declares no other *.raw type to compare with"
  while IFS=: read -r w type _; do
    [ "$weight" -lt "$w" ] || fail "*.raw weighs $weight for image/x-dental-raw, not less than $w for $type"
  done <<<"$others"
  # The desktop entry offers only types the database knows.
  local mime
  for mime in $(desktop_key "$share/applications/dental-raw-viewer.desktop" MimeType | tr ';' ' '); do
    grep -qx "$mime" "$TMP/mime/types" || fail "the desktop entry's $mime is not a known MIME type"
  done
}

check_lintian() {
  local deb
  deb=$(the_deb "$1")
  # Information tags are shown, not counted; errors and warnings fail.
  local status=0
  lintian --display-info --fail-on error,warning "$deb" >"$TMP/lintian.txt" 2>&1 || status=$?
  grep -v 'running with root privileges' "$TMP/lintian.txt" || true
  [ $status -eq 0 ] || fail "lintian reports errors or warnings for $deb"
}

check_contents() {
  local deb version=$2 expected=$3
  deb=$(the_deb "$1")
  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = dental-raw-viewer ] || fail "Package is '$(field Package)'"
  [ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
  [ "$(field Section)" = graphics ] || fail "Section is '$(field Section)', not graphics"
  [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"

  # No maintainer scripts: the control archive holds the control file and
  # the checksums only.
  local members
  members=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's:^\./::' | grep . | sort | tr '\n' ' ')
  [ "$members" = "control md5sums " ] || fail "control archive holds: $members"

  dpkg-deb -x "$deb" "$TMP/root"
  dpkg-deb -e "$deb" "$TMP/control"
  (cd "$TMP/root" && md5sum --quiet -c "$TMP/control/md5sums") || fail "md5sums do not match the files"

  # Depends names the package of every library the program loads.
  local depends lib path owner
  depends=" $(field Depends | sed 's/([^)]*)//g; s/[,|]/ /g') "
  for lib in $(objdump -p "$TMP/root/usr/bin/dental-raw-viewer" | awk '$1 == "NEEDED" { print $2 }'); do
    path=$(ldd "$TMP/root/usr/bin/dental-raw-viewer" | awk -v l="$lib" '$1 == l { print $3 }')
    [ -n "$path" ] || fail "$lib does not resolve"
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "${path#/usr}") \
      || fail "no package owns $path"
    owner=${owner%%:*}
    [[ "$depends" == *" $owner "* ]] || fail "Depends ($depends) does not name $owner, which has $lib"
  done

  # The program holds Eigen's templates: the copyright file gives their
  # licence, the MPL 2.0, and points at its text on every Debian system.
  local copyright=$TMP/root/usr/share/doc/dental-raw-viewer/copyright
  grep -qx 'License: MPL-2.0' "$copyright" || fail "the copyright file gives no MPL-2.0 paragraph for Eigen"
  grep -q '/usr/share/common-licenses/MPL-2.0' "$copyright" || fail "the copyright file does not point at the MPL 2.0's text"
  [ "$(grep -c '^License: MPL-2.0' "$copyright")" -eq 2 ] || fail "the MPL-2.0 paragraph is not named by a Files paragraph"

  # The files, with their modes and owners, against the expected set; every
  # folder is root's and open to read.
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort >"$TMP/files.txt"
  if ! diff -u <(grep -v '^#' "$expected" | sort) "$TMP/files.txt"; then
    fail "the package's files differ from $expected (- expected, + packaged)"
  fi
  local dirs
  dirs=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")')
  [ -z "$dirs" ] || fail "folders with other modes or owners: $dirs"
}

case ${1:-} in
  stage)
    rm -rf "$4"
    DESTDIR=$4 "$2" --install "$3" --prefix /usr >/dev/null || fail "cmake --install failed"
    ;;
  deb)
    rm -rf "$4"
    (cd "$3" && "$2" -G DEB -B "$4" >/dev/null) || fail "cpack failed"
    the_deb "$4"
    ;;
  desktop) check_desktop "$2" ;;
  appstream) check_appstream "$2" "$3" ;;
  man) check_man "$2" ;;
  mime) check_mime "$2" ;;
  lintian) check_lintian "$2" ;;
  contents) check_contents "$2" "$3" "$4" ;;
  *) fail "unknown check '${1:-}'" ;;
esac
echo "PASS: $1"
