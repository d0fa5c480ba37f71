#!/usr/bin/env bash
# The one test command: installs what is missing (when run as root), then builds and tests the release
# build, the sanitizer build, the race check and the fuzzer, and the Windows cross-build under Wine.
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

# Clang with LLVM's OpenMP runtime and libFuzzer: the race check of concurrent renders (ThreadSanitizer
# understands that runtime's synchronisation through its tool interface, not GCC's) and about a minute
# of fuzzing. As root they are installed; otherwise the two legs run only when they are already there.
clang_packages=(clang libomp-dev libclang-rt-dev)
if [ "$(id -u)" -eq 0 ] || ensure_packages "${clang_packages[@]}" 2>/dev/null; then
  ensure_packages "${clang_packages[@]}"
  run_leg tsan
  bash scripts/fuzz.sh 60
else
  echo "=== tsan and fuzz skipped: Clang, libomp-dev or libclang-rt-dev missing (run as root to install them)"
fi

# The Windows leg needs the mingw-w64 cross compiler, Wine and GoogleTest's sources. As root they are
# installed; otherwise the leg runs only when they are already there.
windows_packages=(mingw-w64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 googletest)
if [ "$(id -u)" -eq 0 ] || ensure_packages "${windows_packages[@]}" 2>/dev/null; then
  ensure_packages "${windows_packages[@]}"
  bash scripts/windows_test.sh
else
  echo "=== windows-x64 skipped: mingw-w64 or Wine missing (run as root to install them)"
fi
echo "=== all tests passed"
