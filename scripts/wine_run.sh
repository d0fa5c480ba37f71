#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own headless prefix (build/wineprefix, or
# $ZENTROLITH_WINEPREFIX), creating the prefix on first use. CMake uses it as the cross-compiling
# emulator, so ctest runs the Windows test programs through it.
#   wine_run.sh --boot     make sure the prefix exists and keep its wineserver up until --stop, so
#                          that the programs of a test run neither start nor race a new one
#   wine_run.sh --stop     stop the prefix's wineserver
#   wine_run.sh prog.exe [args...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

export WINEPREFIX="${ZENTROLITH_WINEPREFIX:-$root/build/wineprefix}"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko: their installers would ask for a display on the first start.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

if [ "${1:-}" = "--stop" ]; then
  if [ -d "$WINEPREFIX" ] && command -v wineserver >/dev/null; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  exit 0
fi

wine=$(command -v wine || command -v wine64 || true)
if [ -z "$wine" ]; then
  echo "wine_run.sh: wine is not installed" >&2
  exit 127
fi

# The first start writes the prefix (a few seconds); a lock keeps parallel test runs from racing it,
# and the timeout keeps a stuck start from hanging CI.
ready="$WINEPREFIX/.zentrolith-ready"
if [ ! -f "$ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      if ! timeout 300 "$wine" wineboot --init >/dev/null 2>&1; then
        echo "wine_run.sh: creating the Wine prefix $WINEPREFIX failed or timed out" >&2
        exit 1
      fi
      touch "$ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

if [ "${1:-}" = "--boot" ]; then
  # Wine's own background processes (services, devices) start with the first program of a server
  # session and inherit its output; under ctest they would hold the test's pipe open until the
  # server goes. Started here, detached from any pipe, they serve every program of the run.
  wineserver -p </dev/null >/dev/null 2>&1 || true  # fails when one is up already; that one serves
  "$wine" wineboot </dev/null >/dev/null 2>&1
  exit 0
fi
exec "$wine" "$@"
