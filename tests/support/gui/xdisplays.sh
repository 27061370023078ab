#!/usr/bin/env bash
# A pool of 24-bit virtual X servers for the window tests, so that
# `ctest -jN` runs them side by side without two sharing a screen.
#
#   xdisplays.sh start DIR   starts the servers, one slot file each in DIR
#   xdisplays.sh stop DIR    stops them
#   xdisplays.sh run CMD...  runs CMD on a display of its own from the pool in
#                            $DRV_XDISPLAYS, waiting while all are taken; with
#                            no pool named (GoogleTest's test listing, a test
#                            run by hand) CMD runs on the DISPLAY it was given
#
# A slot is held by an flock on DIR/slot-K.lock for as long as the test (and
# anything it leaves running) has the descriptor open. Starting a server costs
# about 0.8 s of CPU here, so there is one per slot, not one per test case:
# GoogleTest cases are hundreds of tests of a second or less.
set -euo pipefail

# One display per CPU the suite may use, and at least four, so that
# `ctest -j4` never waits for a screen; e2e scripts spend much of their
# time waiting for the program, so more servers than CPUs still pay.
pool_size() {
  local n
  n=$(nproc)
  [ "$n" -ge 4 ] || n=4
  echo "$n"
}

start() {
  local dir=$1 n k i
  stop "$dir"
  mkdir -p "$dir"
  n=$(pool_size)
  for k in $(seq 1 "$n"); do
    rm -f "$dir/slot-$k.display"
    # Detached from the test's output, which ctest reads until it closes.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
      3>"$dir/slot-$k.fd" </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/slot-$k.pid"
  done
  for k in $(seq 1 "$n"); do
    for i in $(seq 1 300); do
      [ -s "$dir/slot-$k.fd" ] && break
      sleep 0.05
    done
    if [ ! -s "$dir/slot-$k.fd" ]; then
      echo "Xvfb of slot $k did not start within 15 s" >&2
      stop "$dir"
      exit 1
    fi
    echo ":$(head -n1 "$dir/slot-$k.fd")" >"$dir/slot-$k.display"
  done
  echo "$n virtual X servers: $(cat "$dir"/slot-*.display | tr '\n' ' ')"
}

stop() {
  local dir=$1 pidfile
  [ -d "$dir" ] || return 0
  for pidfile in "$dir"/slot-*.pid; do
    [ -e "$pidfile" ] || continue
    kill "$(cat "$pidfile")" 2>/dev/null || true
    rm -f "$pidfile" "${pidfile%.pid}.display" "${pidfile%.pid}.fd"
  done
}

run() {
  local dir=${DRV_XDISPLAYS:-}
  [ -n "$dir" ] || exec "$@"
  local slots=("$dir"/slot-*.display) waited=0 slot fd
  if [ ! -e "${slots[0]}" ]; then
    echo "no virtual X servers in $dir: the fixture xdisplays.start did not run" >&2
    exit 1
  fi
  for ((;;)); do
    for slot in "${slots[@]}"; do
      exec {fd}>"${slot%.display}.lock"
      if flock -n "$fd"; then
        DISPLAY=$(cat "$slot")
        export DISPLAY
        exec "$@"
      fi
      exec {fd}>&-
    done
    # All taken: ctest runs more tests at once than there are servers.
    sleep 0.05
    waited=$((waited + 1))
    if [ $waited -ge 12000 ]; then
      echo "no virtual X server came free in 10 minutes" >&2
      exit 1
    fi
  done
}

case ${1:-} in
  start) start "$2" ;;
  stop) stop "$2" ;;
  run)
    shift
    run "$@"
    ;;
  *)
    echo "usage: xdisplays.sh start DIR | stop DIR | run CMD..." >&2
    exit 2
    ;;
esac
