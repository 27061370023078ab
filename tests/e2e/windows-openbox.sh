#!/usr/bin/env bash
# windows.sh under openbox, started on the test's own display.
E2E_WM=openbox exec bash "$(dirname "$0")/windows.sh"
