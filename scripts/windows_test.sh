#!/usr/bin/env bash
# The Windows leg: cross-builds Zentrolith.aex and the tests with mingw-w64, checks that the plug-in
# brings its runtimes with it, runs the tests under Wine (headless, private prefix under build/) and
# compares the scene frames the Windows build rendered with those of the Linux build.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
echo "=== windows-x64"
cmake --preset windows-x64 -DZENTROLITH_WERROR=ON >/dev/null
cmake --build --preset windows-x64 -j "$jobs"

# The plug-in goes into the host's folder alone: it may need nothing but Windows itself, and the host
# finds it by its one export.
scripts/check_pe_imports.sh build/windows-x64/effect/Zentrolith.aex --exports EffectMain

# Stopping a server that has already gone is no failure of the leg.
trap 'scripts/wine_run.sh --stop || true' EXIT
start=$(date +%s%N)
scripts/wine_run.sh --boot
echo "wine prefix ready in $(( ($(date +%s%N) - start) / 1000000 )) ms"

frames="$PWD/build/scene-frames"
rm -rf "$frames"
mkdir -p "$frames/windows" "$frames/linux"
# A program that hangs under Wine fails the leg instead of stalling CI.
ZENTROLITH_FRAMES_DIR="$frames/windows" ctest --preset windows-x64 -j "$jobs" --timeout 300

echo "=== scene frames: Windows build against Linux build"
cmake --preset release -DZENTROLITH_WERROR=ON >/dev/null
cmake --build --preset release -j "$jobs" --target scene_frames_tests compare_scene_frames
ZENTROLITH_FRAMES_DIR="$frames/linux" build/release/tests/windows/scene_frames_tests \
  --gtest_filter='Scenes/*' --gtest_brief=1
build/release/tests/windows/compare_scene_frames "$frames/linux" "$frames/windows"
