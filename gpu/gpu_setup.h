// The Metal objects every GPU render shares, made once per cycle (module load or global setdown to
// the next global setdown) and released at global setdown.
#pragma once

// The render's gate: after set-up has been tried, whether it succeeded; before, whether the machine
// has a device at all (a probe that keeps nothing).
bool gpuAvailable();

// Runs the set-up once per cycle and answers whether it succeeded. Concurrent callers wait for the
// first and get its result; a failure stands, unlogged again, until releaseGpu.
bool initGpu();

// Global setdown: releases the shared objects and forgets the set-up, so that the next render
// probes and sets up afresh.
void releaseGpu();
