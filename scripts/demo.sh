#!/usr/bin/env bash
# The main job: builds the plug-in and zentrolith-render, then renders one frame of each pattern
# kind through the plug-in module into out/, over a dark layer so that the white pattern shows.
# DEMO_DOWNSAMPLE=2 renders them at half resolution, as the README's pictures are.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

ensure_packages cmake ninja-build g++ libgtest-dev libbenchmark-dev libpng-dev libopenexr-dev

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target zentrolith_render

tool=build/release/tools/zentrolith-render
mkdir -p out
for kind in Lines Grid Dots Cross Cube; do
  # A view from inside the lattice, turned a little so that its depth shows.
  settings=(--set "Pattern Type=$kind" --set "Rotation X=20" --set "Rotation Y=30")
  case $kind in
    Lines) settings+=(--set Spacing=200 --set Pattern/Scale=3 --set Position=40 --set Phase=30) ;;
    Grid) settings+=(--set Spacing=300 --set Pattern/Scale=3) ;;
    Dots) settings+=(--set Spacing=250 --set Pattern/Scale=50 --set Random/Scale=60 --set Random/Color=60 --set Visibility=30) ;;
    Cross) settings+=(--set Spacing=300 --set Pattern/Scale=120 --set "Cross Width=4" --set Random/Rotation=90) ;;
    Cube) settings+=(--set Spacing=300 --set Pattern/Scale=80 --set Random/Rotation=60 --set Random/Opacity=70) ;;
  esac
  out="out/$(echo "$kind" | tr '[:upper:]' '[:lower:]').png"
  "$tool" --size 960x540 ${DEMO_DOWNSAMPLE:+--downsample "$DEMO_DOWNSAMPLE"} \
    --input docs/images/backdrop.png --set "Composite on Original=on" "${settings[@]}" -o "$out" >/dev/null
  echo "$out"
done
