# Shared by scripts/test and scripts/run: package set-up and the build.
# Sourced, not run.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Everything the build, the tests and the program need, from Debian's packages.
PACKAGES=(
  build-essential cmake pkg-config
  libfltk1.3-dev libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth x11-utils x11-apps x11-xserver-utils xdotool imagemagick fonts-dejavu-core tesseract-ocr imagej default-jre
  binutils-mingw-w64-x86-64 icoutils
  dpkg-dev desktop-file-utils appstream shared-mime-info man-db lintian
  libpng-dev zlib1g-dev python3 libeigen3-dev
  chromium parallel
  openbox
)

# What the Windows build (scripts/build-windows) and its tests add: the
# mingw-w64 cross compiler, Wine to run the result, NSIS for the installer,
# and the Windows build of GoogleTest comes from Debian's sources.
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix wine wine64 nsis googletest zip unzip xclip
)

install_packages() {
  local missing=()
  local p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

# build_tree DIR [cmake options...] [--target TARGET...]
# Configures DIR and builds everything in it, or only the targets named.
# Warnings fail the build on CI (CI=true), where nobody would read them.
build_tree() {
  local dir=$1; shift
  local options=() targets=()
  while [ $# -gt 0 ]; do
    if [ "$1" = --target ]; then
      shift
      targets=("$@")
      break
    fi
    options+=("$1")
    shift
  done
  local strict=OFF
  [ "${CI:-}" = true ] && strict=ON
  cmake -S "$ROOT" -B "$dir" -DDRV_WERROR=$strict "${options[@]}" >/dev/null
  cmake --build "$dir" -j"$(nproc)" ${targets[@]+--target "${targets[@]}"}
}

# Starts a 24-bit virtual X server and exports DISPLAY; stopped on exit.
start_xvfb() {
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  XVFB_PID=$!
  local i
  for i in $(seq 1 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  if [ ! -s "$fdfile" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
  trap 'kill "$XVFB_PID" 2>/dev/null' EXIT
}
