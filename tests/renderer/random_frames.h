// Random frames for checking the pruned traversal against the reference: every pattern kind, random
// amounts, lattice rotations and uneven scales, crops, phases, cameras looking anywhere (some exactly
// along a lattice axis) and extreme values. Deterministic: the generator is our own, so every
// platform draws the same frames.
#pragma once

#include <cmath>
#include <cstdint>

#include "shade_fixture.h"

namespace random_frames {

// SplitMix64: small, fast and the same everywhere.
struct Generator {
    uint64_t state;

    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double unit() { return (double)(next() >> 11) * (1.0 / 9007199254740992.0); }
    float uniform(double lo, double hi) { return (float)(lo + (hi - lo) * unit()); }
    // Log-uniform in [lo, hi], both above 0.
    float logUniform(double lo, double hi) { return (float)(lo * std::pow(hi / lo, unit())); }
    int below(int n) { return (int)(next() % (uint64_t)n); }
    bool chance(double p) { return unit() < p; }
    // 0 with probability pZero, else uniform in [lo, hi].
    float amount(double pZero, double lo, double hi) { return chance(pZero) ? 0.0f : uniform(lo, hi); }
};

// A random unit vector; some are exactly a lattice axis, for rays that run along cell rows.
inline void randomDirection(Generator& g, float* v, bool mayBeAxis) {
    if (mayBeAxis && g.chance(0.2)) {
        v[0] = v[1] = v[2] = 0.0f;
        v[g.below(3)] = g.chance(0.5) ? 1.0f : -1.0f;
        return;
    }
    double x, y, z, n;
    do {
        x = g.unit() * 2 - 1;
        y = g.unit() * 2 - 1;
        z = g.unit() * 2 - 1;
        n = x * x + y * y + z * z;
    } while (n < 0.01 || n > 1.0);
    n = std::sqrt(n);
    v[0] = (float)(x / n);
    v[1] = (float)(y / n);
    v[2] = (float)(z / n);
}

// Camera axes: z looks along the view, x and y complete a right-handed frame (y = z x x).
inline void randomCamera(Generator& g, RenderSettings& s) {
    if (g.chance(0.3)) return;  // the default camera, looking along world z
    float z[3], t[3];
    randomDirection(g, z, true);
    do {
        randomDirection(g, t, true);
    } while (std::fabs(t[0] * z[0] + t[1] * z[1] + t[2] * z[2]) > 0.95f);
    const float d = t[0] * z[0] + t[1] * z[1] + t[2] * z[2];
    float x[3] = {t[0] - d * z[0], t[1] - d * z[1], t[2] - d * z[2]};
    const float n = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    for (float& c : x) c /= n;
    const float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    for (int i = 0; i < 3; ++i) {
        s.camAxisX[i] = x[i];
        s.camAxisY[i] = y[i];
        s.camAxisZ[i] = z[i];
        s.camPos[i] = g.chance(0.3) ? 0.0f : g.uniform(-5000, 5000);
    }
}

// One frame of width x height pixels. maxCells bounds Max Elements, and so the work of the reference
// walk per pixel; boxes beyond it show the guard.
inline RenderSettings randomFrame(Generator& g, int width, int height, int maxCells) {
    RenderSettings s = defaultSettings(width, height);
    s.patternType = 1 + g.below(5);
    const int regime = g.below(10);  // 0..5 ordinary, 6..7 dense, 8..9 extreme
    if (regime < 6) {
        s.spacing = g.logUniform(40, 3000);
        s.scale = s.spacing * g.logUniform(0.005, 1.5);
        s.depth = s.spacing * g.logUniform(1, 25);
    } else if (regime < 8) {
        s.spacing = g.logUniform(5, 150);
        s.scale = s.spacing * g.logUniform(0.05, 1.0);
        s.depth = s.spacing * g.logUniform(5, 40);
    } else {
        s.spacing = g.chance(0.5) ? g.logUniform(0.5, 20) : g.logUniform(1000, 100000);
        s.scale = s.spacing * g.logUniform(1e-4, 30);
        s.depth = g.chance(0.2) ? (g.chance(0.5) ? 0.0f : g.uniform(-500, 0))
                                : s.spacing * g.logUniform(0.1, 60);
    }
    s.depthFade = g.chance(0.3) ? 0.0f : s.depth * g.logUniform(0.01, 3);
    s.crossWidth = g.chance(0.4) ? 0.0f : s.spacing * g.logUniform(1e-3, 0.5);
    s.opacity = g.chance(0.2) ? g.uniform(0, 1) : 1.0f;
    s.maxElements = g.chance(0.1) ? g.below(4000) : 500 + g.below(maxCells);

    s.randPosition = g.amount(0.4, 0, 1);
    s.randScale = g.amount(0.4, 0, regime >= 8 ? 10 : 1);
    s.randRotation = g.chance(0.4) ? 0.0f : g.uniform(regime >= 8 ? -720 : -90, regime >= 8 ? 720 : 360);
    s.randVisibility = g.amount(0.5, 0, 1);
    s.randColor = g.amount(0.5, 0, 1);
    s.randOpacity = g.amount(0.5, 0, 1);
    s.randPhase = g.chance(0.4) ? 0.0f : g.uniform(-720, 720);
    s.seed = (int32_t)(g.next() & 0x7FFFFFFF) - (g.chance(0.2) ? 0x40000000 : 0);

    if (g.chance(0.5)) {
        s.rotationX = g.uniform(-180, 180);
        s.rotationY = g.uniform(-180, 180);
        s.rotationZ = g.uniform(-180, 180);
    }
    if (g.chance(0.4)) {
        s.scaleX = g.logUniform(0.2, 5);
        s.scaleY = g.logUniform(0.2, 5);
        s.scaleZ = g.logUniform(0.2, 5);
    }
    if (g.chance(0.7)) {
        s.offsetX = g.uniform(-3, 3) * s.spacing;
        s.offsetY = g.uniform(-3, 3) * s.spacing;
        s.offsetZ = g.uniform(-3, 3) * s.spacing;
    }
    if (g.chance(0.3)) {
        s.cameraView = g.chance(0.5);
        s.cropNegXEnabled = g.chance(0.5);
        s.cropPosXEnabled = g.chance(0.5);
        s.cropNegYEnabled = g.chance(0.5);
        s.cropPosYEnabled = g.chance(0.5);
        s.cropNegZEnabled = g.chance(0.5);
        s.cropPosZEnabled = g.chance(0.5);
        s.cropNegX = g.uniform(-1, 1) * s.depth;
        s.cropPosX = g.uniform(-1, 1) * s.depth;
        s.cropNegY = g.uniform(-1, 1) * s.depth;
        s.cropPosY = g.uniform(-1, 1) * s.depth;
        s.cropNegZ = g.uniform(-1, 1) * s.depth;
        s.cropPosZ = g.uniform(-1, 1) * s.depth;
        s.cropFade = g.chance(0.5) ? 0.0f : g.uniform(0, 0.5) * s.depth;
    }
    s.fov = g.chance(0.1) ? g.uniform(0.01f, 0.1f) : g.uniform(0.2f, 2.6f);
    randomCamera(g, s);
    return s;
}

}  // namespace random_frames
