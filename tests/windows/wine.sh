# Shared by the Windows test scripts: the Linux build they compare with, and
# running a Windows program under Wine with a bound. Sourced, not run.
fail() { echo "FAIL: $*" >&2; exit 1; }

: "${WINEPREFIX:?WINEPREFIX is not set}"
: "${LINUX_BUILD:?LINUX_BUILD is not set}"
LINUX_APP=$LINUX_BUILD/app/dental-raw-viewer
MAKE_RAW=$LINUX_BUILD/tools/make-raw
EXPECTED=$LINUX_BUILD/tests/e2e/e2e-expected
[ -x "$LINUX_APP" ] && [ -x "$MAKE_RAW" ] \
  || fail "the Linux build is not in $LINUX_BUILD (build it first: cmake -S . -B build && cmake --build build)"

# wine_run SECONDS PROGRAM ARGS...: runs a Windows program, its status
# Wine's; a program still running after SECONDS is ended and fails.
wine_run() {
  local seconds=$1
  shift
  local status=0
  timeout -k 5 "$seconds" wine "$@" || status=$?
  [ "$status" = 124 ] && fail "wine $* did not end within ${seconds}s"
  return "$status"
}

# The Windows name Wine gives a Unix path (drive Z: is the Unix root).
windows_path() { winepath -w "$1" 2>/dev/null; }

# One Wine server for the whole script (it ends itself 30 s after its last
# program), instead of one started and stopped for each program. One that
# runs already is kept; its output goes nowhere, so that it holds no pipe of
# the test runner's open.
timeout 30 wineserver -p30 </dev/null >/dev/null 2>&1 || true
