#!/usr/bin/env bash
# Both programs are 64-bit, the window's in the GUI subsystem and the console
# tool in the console one, and they import Windows' own DLLs only: the C and
# C++ runtimes, winpthreads, FLTK, libpng and zlib are linked in.
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }

# What a Windows installation has in system32 (msvcrt.dll included).
SYSTEM_DLLS="advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll
shell32.dll user32.dll uuid.dll winspool.drv ws2_32.dll imm32.dll"

check() {
  local program=$1 subsystem=$2
  [ -f "$program" ] || fail "no program $program"
  local dump
  dump=$(x86_64-w64-mingw32-objdump -p "$program") || fail "objdump cannot read $program"
  grep -q "^Magic[[:space:]]*020b" <<<"$dump" || fail "$program is not a PE32+ (64-bit) program"
  grep -Eq "^Subsystem[[:space:]]+0000000$subsystem" <<<"$dump" \
    || fail "$program is not in subsystem $subsystem: $(grep ^Subsystem <<<"$dump")"
  local dlls
  dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr 'A-Z' 'a-z' | sort -u)
  [ -n "$dlls" ] || fail "$program imports nothing, which no Windows program does"
  local dll
  for dll in $dlls; do
    grep -qw -- "$dll" <<<"$SYSTEM_DLLS" || fail "$program imports $dll, which Windows does not have"
  done
  echo "$(basename "$program"): subsystem $subsystem, imports $(echo $dlls)"
}

# 2 is IMAGE_SUBSYSTEM_WINDOWS_GUI, 3 IMAGE_SUBSYSTEM_WINDOWS_CUI.
check "$APP" 2
check "$CLI" 3
