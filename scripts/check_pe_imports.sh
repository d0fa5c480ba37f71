#!/usr/bin/env bash
# Checks a Windows binary: it may import only DLLs that every Windows installation has (the compiler's
# runtimes must be linked in), and with --exports it must export exactly the given names, undecorated.
#   check_pe_imports.sh file.dll [--exports "Name1 Name2"]
set -euo pipefail
file=$1
shift
want_exports=""
if [ "${1:-}" = "--exports" ]; then want_exports=$2; fi

objdump=$(command -v x86_64-w64-mingw32-objdump || command -v objdump)
dump=$("$objdump" -p "$file")

# Windows' own DLLs, the C runtimes included (msvcrt, the universal CRT and its api sets).
system_dll='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|ntdll|msvcrt|ucrtbase|ws2_32|bcrypt|shlwapi|version|comdlg32|winspool\.drv|api-ms-win-[a-z0-9-]+)(\.dll)?$'

imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
status=0
echo "$file imports:"
for dll in $imports; do
  if grep -qiE "$system_dll" <<<"$dll"; then
    echo "  $dll"
  else
    echo "  $dll   <- not a Windows system DLL" >&2
    status=1
  fi
done

if [ -n "$want_exports" ]; then
  # Lines of the export name table look like "	[   0] EffectMain".
  exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[[[:space:]]*[0-9]*\] //p' <<<"$dump" |
    sort | tr '\n' ' ' | sed 's/ $//')
  want=$(tr ' ' '\n' <<<"$want_exports" | sort | tr '\n' ' ' | sed 's/ $//')
  echo "$file exports: $exports"
  if [ "$exports" != "$want" ]; then
    echo "  expected exactly: $want" >&2
    status=1
  fi
fi
exit $status
