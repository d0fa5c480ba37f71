#!/usr/bin/env bash
# The Windows leg: cross-builds with mingw-w64, checks that the binaries bring their runtimes with
# them, and runs the Windows test programs under Wine (headless, in a private prefix under build/).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
build=build/windows-x64
echo "=== windows-x64"
cmake --preset windows-x64 -DZENTROLITH_WERROR=ON >/dev/null
cmake --build --preset windows-x64 -j "$jobs"

# The plug-in goes into the host's folder alone: it may need nothing but Windows itself, and the host
# finds it by its one export.
scripts/check_pe_imports.sh "$build/effect/Zentrolith.aex" --exports EffectMain

trap 'scripts/wine_run.sh --stop' EXIT
start=$(date +%s%N)
scripts/wine_run.sh --boot
echo "wine prefix ready in $(( ($(date +%s%N) - start) / 1000000 )) ms"

ctest --preset windows-x64 -j "$jobs"
