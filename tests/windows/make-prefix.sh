#!/usr/bin/env bash
# Makes the Wine prefix every Windows test runs in, once per build folder.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX is not set}"
if [ -f "$WINEPREFIX/system.reg" ] && [ -d "$WINEPREFIX/drive_c/windows/system32" ]; then
  echo "Wine prefix $WINEPREFIX is there"
  exit 0
fi
rm -rf "$WINEPREFIX"
# No display needed: a prefix is files and a registry.
DISPLAY= timeout 100 wineboot -i || { echo "FAIL: wineboot -i did not make $WINEPREFIX" >&2; exit 1; }
timeout 30 wineserver -w || true
[ -f "$WINEPREFIX/system.reg" ] || { echo "FAIL: no registry in $WINEPREFIX" >&2; exit 1; }
echo "Wine prefix $WINEPREFIX made"
