#!/usr/bin/env bash
# Runs the render-command fuzzer for a bounded time (seconds, default 60) over the seed corpus, every
# kept finding and the corpus it grew on earlier runs in this build folder. A finding stops the run
# and fails it: its input is written to build/fuzz/findings/; once mended, keep it as a regression
# case in tests/fuzz/regressions/ (each file there is a ctest test in every build).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

runtime=$(clang++ -print-file-name="libclang_rt.fuzzer-$(uname -m).a" 2>/dev/null || true)
if [ ! -f "$runtime" ]; then
  echo "=== fuzz skipped: Clang's libFuzzer runtime is missing"
  exit 0
fi

echo "=== fuzz (${seconds} s)"
cmake --preset fuzz -DZENTROLITH_WERROR=ON >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
mkdir -p build/fuzz/corpus build/fuzz/findings
# A render at the frame sizes the fuzzer makes takes well under a second; a minute is a hang. One
# thread per render: on frames of at most 8 x 8 pixels starting the row loop's team costs several
# times the rendering, and concurrency has its own check (the tsan leg).
OMP_NUM_THREADS=1 build/fuzz/tests/fuzz/render_fuzzer -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix=build/fuzz/findings/ \
  build/fuzz/corpus tests/fuzz/corpus tests/fuzz/regressions 2>build/fuzz/fuzz.log || {
  tail -n 60 build/fuzz/fuzz.log
  echo "=== fuzz found a failing render command (see build/fuzz/findings/)"
  exit 1
}
grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::average_exec_per_sec)' build/fuzz/fuzz.log
