#!/usr/bin/env bash
# The one test command: installs what is missing (when run as root), then builds and tests the release
# build and the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

ensure_packages cmake ninja-build g++ libgtest-dev libbenchmark-dev libpng-dev libopenexr-dev

jobs=$(nproc)
run_leg() {
  local preset=$1
  shift
  echo "=== $preset"
  cmake --preset "$preset" -DZENTROLITH_WERROR=ON "$@" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
}

run_leg release
run_leg asan
echo "=== all tests passed"
