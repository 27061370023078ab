#!/usr/bin/env bash
# The resources as linked into both programs: group icon 107 with five
# images (256 as PNG), the Common-Controls 6.0 manifest, version 0.1.2.42.
set -euo pipefail
check=$SOURCE_DIR/tests/app/check-windows-resources.sh
for program in "$APP" "$CLI"; do
  bash "$check" "$SOURCE_DIR/resources" "$BUILD_DIR/resources" "$BUILD_DIR/tests/windows/resources" "$program"
done
