# The end-to-end driver (tests/e2e/driver.sh) for the Windows program under
# Wine: what differs is how the program starts and how its windows are
# found. Sourced after driver.sh.

# Wine's windows carry the process id of the Wine process that runs the
# program, the one exec'd here.
e2e_start() {
  (cd "$E2E_TMP" && exec wine "$APP" "$@" 2>"$E2E_TMP/app.err") &
  APP_PID=$!
  e2e_wait_until 60 "the main window did not appear under Wine" e2e_main_or_exited
  [ -n "$MAIN_WID" ] || e2e_fail "the program ended before showing its window: $(cat "$E2E_TMP/app.err")"
  e2e_settle
}
