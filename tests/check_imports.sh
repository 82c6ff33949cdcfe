#!/usr/bin/env bash
# The program must run on a plain Windows installation: every DLL it imports is a system DLL.
set -euo pipefail
objdump=$1 exe=$2
allowed='^(kernel32|user32|gdi32|msimg32|comctl32|comdlg32|shell32|shlwapi|ole32|oleaut32|advapi32|uuid|msvcrt|ws2_32|uxtheme|version|api-ms-win-[a-z0-9-]+)\.dll$'
imports=$("$objdump" -p "$exe" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
[ -n "$imports" ] || { echo "no imports found in $exe"; exit 1; }
bad=$(printf '%s\n' "$imports" | grep -Ev "$allowed" || true)
echo "imports: $(echo $imports)"
if [ -n "$bad" ]; then
  echo "not a Windows system DLL: $bad"
  exit 1
fi
