// The only source of randomness: an integer hash of a lattice cell (or line), salted per attribute and
// seeded by the user, mixed into a unit number. No generator state, so every pixel, thread and frame
// that sees the same element draws the same numbers.
#pragma once

#include "portable.h"
#include "stats.h"

// One salt per random attribute, so the attributes of one element are independent. Seed and salt
// enter the hash only through their sum.
enum HashSalt : zl_i32 {
    SaltElementVisibility = 555,
    SaltLineVisibility = 999,
    SaltPositionX = 0,
    SaltPositionY = 7919,
    SaltPositionZ = 15838,
    SaltElementSize = 23757,
    SaltRotationX = 39595,
    SaltRotationY = 47514,
    SaltRotationZ = 55433,
    SaltLineShift1 = 0,
    SaltLineShift2 = 7919,
    SaltLineRadius = 15838,
    SaltLineTilt1 = 39595,
    SaltLineTilt2 = 47514,
    SaltRed = 79190,
    SaltGreen = 87109,
    SaltBlue = 95028,
    SaltOpacity = 102947,  // dots, cubes, lines and cross bar 0; bar j adds 7919 * j
    SaltOpacityBarStep = 7919,
};

// Frequency of the phase sine. Deliberately 6.2832, not 2 pi: the animation of every existing
// project depends on it.
#define ZL_PHASE_FREQUENCY 6.2832f

// The three terms of the cell hash, one per axis, so that a walk over cells can form the x and y
// terms once per row and column of cells.
ZL_INLINE zl_u32 cellHashX(zl_i32 x) { return (zl_u32)x * 73856093u; }
ZL_INLINE zl_u32 cellHashY(zl_i32 y) { return (zl_u32)y * 19349663u; }
ZL_INLINE zl_u32 cellHashZ(zl_i32 z) { return (zl_u32)z * 53471161u; }

ZL_INLINE zl_u32 cellHash(zl_i32 x, zl_i32 y, zl_i32 z) {
    return cellHashX(x) ^ cellHashY(y) ^ cellHashZ(z);
}

ZL_INLINE float hashToUnit(zl_u32 h, zl_i32 salt, zl_i32 seed) {
    ZL_STAT_RANDOM();
    zl_u32 v = h ^ (((zl_u32)seed + (zl_u32)salt) * 83492791u);
    v = (v ^ (v >> 16)) * 73244475u;
    v = (v ^ (v >> 16)) * 73244475u;
    v = v ^ (v >> 16);
    return (float)(v & 0xFFFFFFu) / 16777215.0f;
}

// Visibility, colour and opacity keep their plain value at a phase of exactly 0 and switch to the
// animated one as soon as the phase leaves 0.
ZL_INLINE float animatedUnit(float r, float phaseRad) {
    if (phaseRad == 0.0f) return r;
    return 0.5f + 0.5f * zl::sin(ZL_PHASE_FREQUENCY * r + phaseRad);
}

// Position, size and rotation move continuously through a phase of 0.
ZL_INLINE float randomSine(float r, float phaseRad) {
    return zl::sin(ZL_PHASE_FREQUENCY * r + phaseRad);
}
