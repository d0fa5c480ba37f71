#include "renderer/line_cull.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>

#include "renderer/shade/shade_pixel.h"

// Which lines can a ray of a tile reach? A ray of direction d records a hit from a line only when the
// tracer's distance between the ray's line and the line's axis is within F + max(F / 2, radius), F the
// footprint at the closest approach, which the depth limit bounds (the view depth of the hit is at most
// depth, and the hit lies at the closest approach when the ray passes beside the tube; when it enters
// the tube the distance is within the radius anyway). For the line through anchor P with direction L
// and w = O - P (O the ray origin), that distance is |d . N| / |d x L| with N = w x L: the line is a
// candidate of the tile when
//
//     min |d . N|  <=  reach * max |d x L|  + allowances,
//
// both taken over the tile's rays. The pattern-space direction through pixel centre (px, py), left
// unnormalised, is affine in (px, py), so d . N is extreme at the tile's corner rays and |d x L| (a
// norm of an affine function) is largest at one of them.
//
// A ray whose closest approach to a line lies behind its origin, or which enters the line's tube, is
// given the footprint of distance 10 (the tracer takes the closest approach, or the hit, no nearer than
// that); only rays whose closest approach may lie in front (d . u < 0 with u = L x N, up to the
// rounding of its sign) reach as far as the depth limit's footprint allows. A line farther from the ray
// origin than the reach of the depth limit (the farthest closest approach plus the reach) has no hit in
// front of the origin at all: only rays that leave it behind them (d . u >= 0) can see it.
//
// The allowances cover what single precision does to the tracer. Its distance comes from a difference
// of squares, which can lose up to 17 units of 2^-24 times |w x L|^2 + radius^2; its w x L and d x L
// carry absolute errors of a few units of 2^-24 times |w| and |d|, and the latter turns the tracer's
// notion of the ray's line by up to that over |d x L|, which matters only for rays nearly along the
// line; and the pixel's own direction differs from the exact one of its centre by its rounding. Each
// allowance is taken at least twice as large as what it covers.

namespace {

constexpr double kUnit = 1.0 / 16777216.0;  // 2^-24
constexpr double kMaxMagnitude = 1e17;      // beyond this the tracer's products may overflow
// A window looks at no more lines than this (each formed and tested against it): a frame with more in
// its index ranges traces pixel by pixel.
constexpr size_t kMaxLooked = 6u << 20;
constexpr size_t kLookedAlone = 256u << 10;  // a window that looks at fewer lines is formed by one thread

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross3(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double norm3(const double* a) { return std::sqrt(dot3(a, a)); }

bool isFiniteValue(double v) { return std::isfinite(v); }

// floor(v) for v within the int32 range, without the library call that baseline x86-64 makes of it.
zl_i32 floorToInt(double v) {
    const zl_i32 t = (zl_i32)v;
    return v < (double)t ? t - 1 : t;
}

// Everything the frame's rays share.
struct FrameRays {
    PixelRay ray;  // the per-frame values of any pixel's ray: origin, cells, depths, sizes, phase
    FrameDirections pattern;              // pattern direction through a pixel centre
    double wBase[3], wPerX[3], wPerY[3];  // the same in world space, before normalising
    double camZ[3];
    double camZLen;
    double matrixNorm;  // Frobenius norm of the world-to-pattern matrix
    double rowNorm[3];  // of each of its rows
    double spread;      // the magnitudes that enter a pixel's computed world direction
    double footPerDistance;  // footprint per unit of ray distance
};

bool setUpFrameRays(const ShadeContext& ctx, FrameRays& f) {
    const zl_i32 W = ctx.width, H = ctx.height;
    // Any pixel's ray holds the frame's values; take one that has a ray.
    const zl_i32 xs[5] = {W / 2, 0, W - 1, 0, W - 1};
    const zl_i32 ys[5] = {H / 2, 0, 0, H - 1, H - 1};
    bool found = false;
    for (int i = 0; i < 5 && !found; ++i) found = makePixelRay(ctx, xs[i], ys[i], f.ray);
    if (!found) return false;

    double M[9];
    const double inv[3] = {ctx.invScaleX, ctx.invScaleY, ctx.invScaleZ};
    f.matrixNorm = 0.0;
    for (int i = 0; i < 3; ++i) {
        double rowSq = 0.0;
        for (int j = 0; j < 3; ++j) {
            M[3 * i + j] = inv[i] * (double)ctx.rotation[3 * i + j];
            rowSq += M[3 * i + j] * M[3 * i + j];
        }
        f.rowNorm[i] = std::sqrt(rowSq);
        f.matrixNorm += rowSq;
    }
    f.matrixNorm = std::sqrt(f.matrixNorm);

    const double at = (double)ctx.aspect * (double)ctx.tanHalfFov, t = ctx.tanHalfFov;
    double camX[3], camY[3];
    for (int i = 0; i < 3; ++i) {
        camX[i] = ctx.camAxisX[i];
        camY[i] = ctx.camAxisY[i];
        f.camZ[i] = ctx.camAxisZ[i];
        f.wBase[i] = f.camZ[i] - at * camX[i] - t * camY[i];
        f.wPerX[i] = 2.0 * at / (double)W * camX[i];
        f.wPerY[i] = 2.0 * t / (double)H * camY[i];
    }
    FrameDirections& p = f.pattern;
    for (int i = 0; i < 3; ++i) {
        p.base[i] = p.perX[i] = p.perY[i] = 0.0;
        for (int j = 0; j < 3; ++j) {
            p.base[i] += M[3 * i + j] * f.wBase[j];
            p.perX[i] += M[3 * i + j] * f.wPerX[j];
            p.perY[i] += M[3 * i + j] * f.wPerY[j];
        }
    }
    f.camZLen = norm3(f.camZ);
    // ndc values reach |aspect tan| and |tan| at the frame's edges; their rounding is relative to that.
    f.spread = f.camZLen + 2.0 * std::fabs(at) * norm3(camX) + 2.0 * std::fabs(t) * norm3(camY);
    f.footPerDistance = 2.0 * std::fabs((double)ctx.tanHalfFov) / (double)H *
                        std::fabs((double)f.ray.maxInvScale) * (1.0 + 1e-4);

    double check = f.matrixNorm + f.spread + f.footPerDistance + f.ray.depth;
    for (int i = 0; i < 3; ++i) check += std::fabs(p.base[i]) + std::fabs(p.perX[i]) + std::fabs(p.perY[i]);
    return isFiniteValue(check) && check < kMaxMagnitude;
}

// The tiling of the frame. Tile (c, r) holds the pixel centres of the rectangle from vertex (c, r) to
// vertex (c + 1, r + 1): pixel edges c * tileW and min((c + 1) * tileW, width), likewise down the rows.
struct TileGrid {
    zl_i32 tilesX = 0, tilesY = 0, tileW = 0, tileH = 0, width = 0, height = 0;
    double dirMax = 0.0;                    // the largest |d| of the frame
    double alongMax = 0.0, footMax = 0.0;   // the farthest distance along a ray and footprint of a hit in front
    double cosPad = 0.0;                    // the rounding of a pixel's view-axis cosine, at most
    double dirScale = 0.0;                  // |base| + width |perX| + height |perY| of the pattern directions
    double slip = 0.0;                      // how far a pixel's computed direction may lie from its exact one
};

// The pattern direction (unnormalised) through pixel edge (px, py), and its |d|^2 in d[3].
void vertexDirection(const FrameDirections& p, double px, double py, double* d) {
    for (int k = 0; k < 3; ++k) d[k] = p.base[k] + px * p.perX[k] + py * p.perY[k];
    d[3] = dot3(d, d);
}

// The largest |d| of the tile whose corner rays are a, b (top) and e, h (bottom).
double tileDirection(const double* a, const double* b, const double* e, const double* h) {
    return std::sqrt(std::max(std::max(a[3], b[3]), std::max(e[3], h[3])));
}

// The smallest view-axis cosine the tracer can form for rays whose v . camZ is at least along and |v|
// at most length (camZ the camera's view axis as given), its cosine rounding by up to cosPad.
double lowestCosine(double along, double length, double cosPad) {
    return (along / length) * (1.0 - 1e-5) - cosPad;
}

// The footprint a hit can have: its view depth is at most depth, so its distance along the ray is at
// most depth over the smallest view-axis cosine of the frame's rays, v . camZ / |v|. Over the image
// plane v . camZ is linear and |v| convex, as is |d|, so the frame's corners bound all three. Answers
// false for a view whose rays cannot be bounded.
bool measureFrame(const FrameRays& f, TileGrid& grid) {
    double minAlong = INFINITY, maxLen = 0.0, maxDirSq = 0.0;
    for (int k = 0; k < 4; ++k) {
        const double px = (k & 1) != 0 ? (double)grid.width : 0.0, py = (k & 2) != 0 ? (double)grid.height : 0.0;
        double d[4], v[3];
        vertexDirection(f.pattern, px, py, d);
        for (int i = 0; i < 3; ++i) v[i] = f.wBase[i] + px * f.wPerX[i] + py * f.wPerY[i];
        minAlong = std::min(minAlong, dot3(v, f.camZ));
        maxLen = std::max(maxLen, norm3(v));
        maxDirSq = std::max(maxDirSq, d[3]);
    }
    if (!(minAlong > 0.0) || !(maxLen > 0.0)) return false;
    // |v| >= v . camZ / |camZ| bounds the smallest ray length from below.
    const double minLen = minAlong / f.camZLen;
    const double cosPad = 64.0 * kUnit * f.camZLen * (f.spread / minLen + 1.0);
    const double cosLow = lowestCosine(minAlong, maxLen, cosPad);
    if (!(cosLow > 1e-6)) return false;
    grid.alongMax = std::max((double)f.ray.depth, 0.0) / cosLow * (1.0 + 1e-5);
    grid.cosPad = cosPad;
    grid.dirScale = norm3(f.pattern.base) + grid.width * norm3(f.pattern.perX) + grid.height * norm3(f.pattern.perY);
    grid.dirMax = std::sqrt(maxDirSq);
    grid.footMax = std::max(grid.alongMax, 10.0) * f.footPerDistance;
    grid.slip = f.matrixNorm * kUnit * (64.0 * f.spread + 20.0 * maxLen);
    return isFiniteValue(grid.footMax + grid.slip + grid.dirMax) && grid.footMax < kMaxMagnitude;
}

// The tracer's largest distance for a hit, with its own rounding, as a distance between the lines.
double reachFor(double foot, double rad, double roundingSq, double wSlack) {
    const double T = foot + std::max(0.5 * foot, rad);
    return (std::sqrt(T * T * (1.0 + 4e-5) + roundingSq) + wSlack) * (1.0 + 1e-5);
}

// The right-hand side of the band test for rays whose |d| is at most dirMax and |d x L| at most
// acrossMax.
double allowedFor(const LineGeometry& g, double reach, double acrossMax, double dirMax, double slip) {
    return reach * (acrossMax + slip) + g.turn * (dirMax + slip) + slip * g.normalLen;
}

// The pixel coordinates p within 0 .. limit with -allowed <= base + slope p + other <= allowed for
// some other in otherLo .. otherHi, widened by many times the rounding of the solution (which is that
// of its terms over the slope: a band nearly along the pixels' axis may come out wide open).
bool bandSpan(double base, double slope, double otherLo, double otherHi, double allowed, double limit,
              double& lo, double& hi) {
    const double a = -allowed - base - otherHi, b = allowed - base - otherLo;
    if (slope == 0.0) {
        lo = 0.0;
        hi = limit;
        return a <= 0.0 && b >= 0.0;
    }
    lo = a / slope;
    hi = b / slope;
    if (lo > hi) std::swap(lo, hi);
    const double terms = std::fabs(allowed) + std::fabs(base) + std::fabs(otherLo) + std::fabs(otherHi);
    const double slack = 1e-12 * terms / std::fabs(slope) + 1e-9 * std::max(std::fabs(lo), std::fabs(hi)) + 1e-6;
    lo -= slack;
    hi += slack;
    if (std::isnan(lo) || std::isnan(hi)) lo = 0.0, hi = limit;
    return true;
}

// The indices k of the tiles whose span [k * size, min((k + 1) * size, limit)] of pixel coordinates
// meets lo .. hi, within 0 .. count - 1. Answers false when there is none; an undefined bound counts
// as open.
bool tileSpan(double lo, double hi, zl_i32 size, zl_i32 count, zl_i32& first, zl_i32& last) {
    first = 0;
    last = count - 1;
    const double f = std::floor(lo / size), l = std::floor(hi / size);
    if (f > (double)(count - 1) || l < 0.0) return false;
    if (f > 0.0) first = (zl_i32)f;
    if (l < (double)(count - 1)) last = (zl_i32)l;
    return true;
}

// Forms the bounds of line s of the axis. Answers false when its values are too large to be trusted.
bool setUpLine(const FrameRays& f, const TileGrid& grid, const LineShape& s, zl_u32 axis, LineGeometry& g) {
    const zl_u32 j1 = firstCrossAxis(axis), j2 = secondCrossAxis(axis);
    double w[3];
    w[axis] = f.ray.localOrigin[axis];
    w[j1] = (double)f.ray.localOrigin[j1] - (double)s.q1;
    w[j2] = (double)f.ray.localOrigin[j2] - (double)s.q2;
    for (int i = 0; i < 3; ++i) g.dir[i] = s.dir[i];
    g.dirSq = dot3(g.dir, g.dir);
    const double lineLen = std::sqrt(g.dirSq);
    cross3(w, g.dir, g.normal);
    g.normalLen = norm3(g.normal);
    const double wLen = norm3(w);
    const double rad = std::fabs((double)s.rad);
    const double wSlack = 16.0 * kUnit * wLen;
    const double e = g.normalLen + wSlack;
    // The tracer's rad^2 - dist^2, (B^2 - 4 A C) / 4A in single precision, errs by less than 17 units of
    // 2^-24 times |e|^2 + rad^2: A, the dot product B / 2 and C three or four units each, B^2, 4 A C,
    // the difference and the quotient one each. Twice that is allowed.
    const double roundingSq = 32.0 * kUnit * (e * e + rad * rad);
    g.turn = 64.0 * kUnit * (g.normalLen + wSlack);
    const double size = g.normalLen + wSlack + rad;
    if (!isFiniteValue(size + roundingSq) || size > kMaxMagnitude || size * f.matrixNorm > kMaxMagnitude) {
        return false;
    }

    // A hit in front of the origin lies within alongMax |D| of it, and the line within the reach of
    // that point (with the roots' and the closest approach's rounding, a few thousandths of the
    // distances): a line farther away has none.
    const double T = grid.footMax + std::max(0.5 * grid.footMax, rad);
    g.beyondDepth = 0.99 * g.normalLen > T + 0.01 * rad + 1.01 * grid.alongMax * f.matrixNorm + 32.0 * kUnit * wLen;
    g.rad = rad;
    g.fixed = std::sqrt(roundingSq) + wSlack;  // sqrt(T^2 + r^2) <= T + r
    g.reachBack = reachFor(10.0 * f.footPerDistance, rad, roundingSq, wSlack);
    g.reach = g.beyondDepth ? g.reachBack : reachFor(grid.footMax, rad, roundingSq, wSlack);
    // A ray that enters the tube only behind the origin records nothing; the tracer surely finds it
    // entering when the ray passes nearer than the radius by more than the rounding of its squares, and
    // surely behind (both roots clearly below 0) when the origin lies outside the tube by a thousandth
    // of the radius.
    g.inner = 0.0;
    if (g.normalLen / lineLen > rad * (1.0 + 2e-3) + 2.0 * wSlack) {
        g.inner = std::max(std::sqrt(std::max(rad * rad - roundingSq, 0.0)) * (1.0 - 1e-4) - 2.0 * wSlack, 0.0);
    }
    cross3(g.dir, g.normal, g.away);
    g.awayLen = norm3(g.away);
    g.awayPerDir = 32.0 * kUnit * (g.normalLen + wLen) * lineLen * 1.01;
    // The band's bounds come from d . N as f0 + fx px + fy py, a tile's tests from d . N at its corner
    // rays: the two differ by their rounding, a few units of 2^-52 times |N| |d|.
    const FrameDirections& p = f.pattern;
    const double W = grid.width;
    g.allowed = allowedFor(g, g.reach, grid.dirMax * lineLen, grid.dirMax, grid.slip) * (1.0 + 1e-6) +
                1e-12 * g.normalLen * grid.dirScale;

    // The band |d . N| <= allowed of the whole frame bounds the rows of tiles the line can reach.
    const double f0 = dot3(p.base, g.normal), fx = dot3(p.perX, g.normal), fy = dot3(p.perY, g.normal);
    g.f0 = f0;
    g.fx = fx;
    g.fy = fy;
    g.perFx = 1.0 / fx;
    double yLo, yHi;
    if (!bandSpan(f0, fy, std::min(0.0, fx * W), std::max(0.0, fx * W), g.allowed, grid.height, yLo, yHi) ||
        !tileSpan(yLo, yHi, grid.tileH, grid.tilesY, g.rowFirst, g.rowLast)) {
        g.rowFirst = 1;
        g.rowLast = 0;
    }
    // Per row, the columns solve -allowed <= f0 + fx px + fy py <= allowed: bandCentre +- allowed / |fx|,
    // widened by many times the rounding of its terms over fx (a band nearly along the rows may come
    // out wide open).
    const double scale = std::fabs(g.perFx), half = g.allowed * scale;
    g.spanHalf = half + 1e-12 * (half + (std::fabs(f0) + std::fabs(fy) * grid.height) * scale) + 1e-6;
    if (!isFiniteValue(g.spanHalf)) g.spanHalf = INFINITY;
    return true;
}

// The column on which the line's band |d . N| <= allowed is centred in row py (fx not 0).
double bandCentre(const LineGeometry& g, double py) { return -(g.f0 + g.fy * py) * g.perFx; }

// The tiles first .. last of a band of rows py0 .. py1 whose columns the line's band may reach.
// Answers false when there is none.
bool bandTiles(zl_i32 tileW, zl_i32 tilesX, const LineGeometry& g, double py0, double py1, zl_i32& first,
               zl_i32& last) {
    first = 0;
    last = tilesX - 1;
    if (!(g.spanHalf < INFINITY)) return true;
    const double top = bandCentre(g, py0), bottom = bandCentre(g, py1);
    const double lo = (std::min(top, bottom) - g.spanHalf) / tileW;
    const double hi = (std::max(top, bottom) + g.spanHalf) / tileW;
    if (lo >= (double)tilesX || hi < 0.0) return false;
    if (lo > 0.0) first = (zl_i32)lo;  // rounded down
    if (hi < (double)last) last = (zl_i32)hi;
    return true;
}

// What the band test needs of one corner ray d: d . N, |d x L|^2 and d . u.
struct CornerValues {
    double normal, acrossSq, away;
};

void cornerValues(const LineGeometry& g, const double* d, CornerValues& v) {
    v.normal = dot3(d, g.normal);
    const double dL = dot3(d, g.dir);
    v.acrossSq = d[3] * g.dirSq - dL * dL;
    v.away = dot3(d, g.away);
}

// What a tile's four corner rays say of a line: the range of d . N, the largest |d x L|^2 and the range
// of d . u. Each is affine or convex over the tile, so that the corners bound every ray of it.
struct TileSight {
    double fLo, fHi, acrossSq, awayLo, awayHi;
};

TileSight sightOf(const CornerValues* corners) {
    TileSight s{INFINITY, -INFINITY, 0.0, INFINITY, -INFINITY};
    for (int k = 0; k < 4; ++k) {
        const CornerValues& v = corners[k];
        s.fLo = std::min(s.fLo, v.normal);
        s.fHi = std::max(s.fHi, v.normal);
        s.acrossSq = std::max(s.acrossSq, v.acrossSq);
        s.awayLo = std::min(s.awayLo, v.away);
        s.awayHi = std::max(s.awayHi, v.away);
    }
    return s;
}

// Whether the line may reach some ray of the tile, seen from its corner rays; dirMax is the tile's
// largest |d|.
bool tileReaches(const LineGeometry& g, double dirMax, double slip, const TileSight& sight) {
    const double fLo = sight.fLo, fHi = sight.fHi, acrossSq = sight.acrossSq;
    const double awayLo = sight.awayLo, awayHi = sight.awayHi;
    const double awaySlack = (g.awayPerDir * (dirMax + slip) + slip * g.awayLen) * (1.0 + 1e-9);
    // A far line records nothing where every ray of the tile would meet it in front of the origin.
    const bool front = g.beyondDepth && awayHi < -awaySlack;
    // A near line reaches its full distance only for rays whose closest approach can lie in front of
    // the origin (d . u below the rounding of its sign somewhere in the tile); rays that leave it behind
    // them, or meet its tube, have the footprint of distance 10. (A far line's reach is that already.)
    const double reach = awayLo <= awaySlack ? g.reach : g.reachBack;
    // The smallest |d . N| of the tile: 0 where it changes sign. Formed without branches, as the tests
    // of neighbouring tiles go either way.
    const double fMin = std::max(std::max(fLo, -fHi), 0.0);
    const double acrossMax = std::sqrt(std::max(acrossSq, 0.0)) * (1.0 + 1e-9);
    return !front && fMin <= allowedFor(g, reach, acrossMax, dirMax, slip) * (1.0 + 1e-9);
}

// The relative cross indices whose lines any pixel of the frame may visit: a pixel's range on a cross
// axis spans its origin and the end of its search, widened by the half size and the tilt allowance,
// and a unit world direction has at most the row's norm on that axis of pattern space.
bool frameIndexRange(const FrameRays& f, const ShadeContext& ctx, zl_u32 j, double tiltReach,
                     zl_i32& lo, zl_i32& hi) {
    const PixelRay& ray = f.ray;
    const double spacing = ctx.spacing;
    const double o = ray.localOrigin[j];
    const double reach = std::fabs((double)ray.extDepth) * f.rowNorm[j] * (1.0 + 1e-5) +
                         std::fabs((double)ray.halfSize) + std::fabs(tiltReach);
    const double loF = std::floor((o - reach * (1.0 + 1e-5) - 1e-3 * spacing) / spacing) - 1.0;
    const double hiF = std::floor((o + reach * (1.0 + 1e-5) + 1e-3 * spacing) / spacing) + 1.0;
    if (!isFiniteValue(loF) || !isFiniteValue(hiF) || loF < -1e9 || hiF > 1e9) return false;
    lo = (zl_i32)loF;
    hi = (zl_i32)hiF;
    return true;
}

// Bounds of the unit pattern directions through the pixel centres of the window, part by part: the
// unnormalised direction is affine over the window, its parts extreme at the window's corners; the
// world direction's length is convex, largest at a corner, and no less than its view-axis part, which
// is linear. least[j] is the smallest |d_j| (0 where the corners differ in sign), lo[j] .. hi[j] the
// range of d_j, widened by far more than the rounding; answers false when the lengths cannot be bounded.
bool windowDirections(const FrameRays& f, const TileGrid& grid, const LineWindow& w, double* least, double* lo,
                      double* hi) {
    const double x[2] = {(double)w.colFirst * grid.tileW,
                         std::min((double)(w.colLast + 1) * grid.tileW, (double)grid.width)};
    const double y[2] = {(double)w.bandFirst * grid.tileH,
                         std::min((double)(w.bandLast + 1) * grid.tileH, (double)grid.height)};
    double pLo[3] = {INFINITY, INFINITY, INFINITY}, pHi[3] = {-INFINITY, -INFINITY, -INFINITY};
    double maxLen = 0.0, minAlong = INFINITY;
    for (int k = 0; k < 4; ++k) {
        const double px = x[k & 1], py = y[k >> 1];
        double d[4], v[3];
        vertexDirection(f.pattern, px, py, d);
        for (int i = 0; i < 3; ++i) {
            v[i] = f.wBase[i] + px * f.wPerX[i] + py * f.wPerY[i];
            pLo[i] = std::min(pLo[i], d[i]);
            pHi[i] = std::max(pHi[i], d[i]);
        }
        maxLen = std::max(maxLen, norm3(v));
        minAlong = std::min(minAlong, dot3(v, f.camZ));
    }
    const double minLen = minAlong / f.camZLen;
    for (int i = 0; i < 3; ++i) {
        const double part = pLo[i] > 0.0 ? pLo[i] : pHi[i] < 0.0 ? -pHi[i] : 0.0;
        least[i] = maxLen > 0.0 && isFiniteValue(part / maxLen) ? part / maxLen : 0.0;
        lo[i] = -f.rowNorm[i];
        hi[i] = f.rowNorm[i];
        if (minLen > 0.0 && maxLen > 0.0) {
            const double a = pLo[i] >= 0.0 ? pLo[i] / maxLen : pLo[i] / minLen;
            const double b = pHi[i] >= 0.0 ? pHi[i] / minLen : pHi[i] / maxLen;
            const double slack = 1e-5 * (std::fabs(a) + std::fabs(b)) + 1e-5 * f.rowNorm[i];
            if (isFiniteValue(a + b + slack)) {
                lo[i] = std::max(lo[i], a - slack);
                hi[i] = std::min(hi[i], b + slack);
            }
        }
    }
    return minLen > 0.0 && maxLen > 0.0;
}

// Narrows the frame's index range lo .. hi on cross axis j to the relative indices the pixels of the
// window may visit: each spans its origin and the end of its search along a direction whose part j
// lies in dLo .. dHi, widened by the half size and the tilt allowance (and by far more than rounding).
void narrowIndexRange(const FrameRays& f, const ShadeContext& ctx, zl_u32 j, double tiltReach, double dLo,
                      double dHi, zl_i32& lo, zl_i32& hi) {
    const PixelRay& ray = f.ray;
    const double spacing = ctx.spacing, E = ray.extDepth;
    if (!(E >= 0.0)) return;  // a search that runs backwards is left to the frame's range
    const double o = ray.localOrigin[j];
    const double reach = std::fabs((double)ray.halfSize) + std::fabs(tiltReach);
    const double margin = 1e-5 * (std::fabs(o) + E * f.rowNorm[j] + reach) + 1e-3 * spacing;
    const double loF = std::floor((o + E * std::min(dLo, 0.0) - reach - margin) / spacing) - 1.0;
    const double hiF = std::floor((o + E * std::max(dHi, 0.0) + reach + margin) / spacing) + 1.0;
    if (!isFiniteValue(loF) || !isFiniteValue(hiF)) return;
    if (loF > (double)lo) lo = (zl_i32)std::min(loF, (double)hi + 1.0);
    if (hiF < (double)hi) hi = (zl_i32)std::max(hiF, (double)lo - 1.0);
}

// True when no pixel of the window can pass the axis's guard: a pixel's index range on cross axis j
// spans its search along its direction, extDepth |d_j| (|d_j| at least least[j], less far more than
// the rounding of the pixel's own direction), and twice the half size and the tilt allowance, over the
// spacing, less the rounding of its single-precision ends; where the product of the two counts
// exceeds maxElements for every pixel, the axis records nothing there.
bool axisGuardedEverywhere(const FrameRays& f, const ShadeContext& ctx, zl_u32 axis, double tiltReach,
                           const double* least) {
    const double h = f.ray.halfSize, sp = ctx.spacing, E = f.ray.extDepth;
    if (!(h >= 0.0) || !(tiltReach >= 0.0) || !(sp > 0.0) || !(E >= 0.0)) return false;
    double magnitude = E * std::max(f.rowNorm[0], std::max(f.rowNorm[1], f.rowNorm[2]));
    for (int i = 0; i < 3; ++i) magnitude = std::max(magnitude, std::fabs((double)f.ray.localOrigin[i]));
    const double err = 1e-5 * (2.0 * magnitude + h + tiltReach) / sp + 1e-3;
    double product = 1.0;
    for (const zl_u32 j : {firstCrossAxis(axis), secondCrossAxis(axis)}) {
        const double along = std::max(least[j] * (1.0 - 1e-4) - 1e-6 * f.rowNorm[j], 0.0);
        const double fewest = std::floor((E * along + 2.0 * (h + tiltReach)) / sp - err);  // of a pixel's range
        if (!isFiniteValue(fewest) || fewest < 1.0) return false;
        product *= fewest;
    }
    return product > (double)ctx.maxElements;
}

// True when every crop bound lies beyond the reach of every hit, so that each hit's crop weight is
// exactly 1 (a point that is not a number is never cut either). A hit lies at t >= 0 along a unit world
// ray from the origin, t at most alongMax; its crop coordinates are its world coordinates or, with
// "Camera View", its offset from the camera along the crop axes. The bounds must lie twice that far
// out, which leaves room for every rounding; a unit more covers hits next to the camera whose depth
// test underflows (a depth limit of 0).
bool cropsOutOfReach(const ShadeContext& ctx, const PixelRay& ray, double alongMax) {
    const double along = alongMax + 1.0;
    double reach = along;
    for (int i = 0; i < 3; ++i) reach += std::fabs((double)ray.worldOrigin[i]);
    if (ctx.cameraView) {
        double offset = along, axes = 0.0;
        for (int i = 0; i < 3; ++i) {
            offset += std::fabs((double)ray.worldOrigin[i] - (double)ctx.camPos[i]);
            axes += std::fabs((double)ctx.cropAxisX[i]) + std::fabs((double)ctx.cropAxisY[i]) +
                    std::fabs((double)ctx.cropAxisZ[i]);
        }
        reach = offset * axes;
    }
    const double out = 2.0 * reach;
    return isFiniteValue(out) && ctx.cropMinX < -out && ctx.cropMaxX > out && ctx.cropMinY < -out &&
           ctx.cropMaxY > out && ctx.cropMinZ < -out && ctx.cropMaxZ > out;
}

// Whether some band of the window can list the line: its bands of rows meet the window's and, over the
// window's rows, its columns meet the window's (the columns a band lists lie within those).
bool meetsWindow(const TileGrid& grid, const LineWindow& w, const LineGeometry& g) {
    if (g.rowFirst > w.bandLast || g.rowLast < w.bandFirst) return false;
    const double py0 = (double)w.bandFirst * grid.tileH;
    const double py1 = std::min((double)(w.bandLast + 1) * grid.tileH, (double)grid.height);
    zl_i32 first, last;
    return bandTiles(grid.tileW, grid.tilesX, g, py0, py1, first, last) && first <= w.colLast && last >= w.colFirst;
}

// The index ranges of the frame's lines on each axis, and the lines of a stretch of them, formed by one
// thread of the frame's set-up.
struct LineRanges {
    zl_i32 lo1[3], hi1[3], lo2[3], hi2[3];
    zl_i64 rowStart[4];  // the rows (first cross indices) of axis k are rowStart[k] .. rowStart[k + 1]
};

enum FormResult { FormDone, FormUntrusted, FormOverBudget, FormNoMemory };

struct FormedPart {
    std::vector<CulledLine> lines;
    std::vector<LineGeometry> geometry;
    zl_u32 perAxis[3] = {0u, 0u, 0u};
};

// Forms the window's lines of rows from .. to - 1 into `part`, in the tracer's order; `formed` counts
// the lines of all parts against maxLines, and `stop` ends every part once one has failed.
FormResult formRows(const ShadeContext& ctx, const FrameRays& f, const TileGrid& grid, const LineWindow& window,
                    const LineAxis* axisValues, const LineRanges& r, zl_i64 from, zl_i64 to, size_t maxLines,
                    std::atomic<size_t>& formed, const std::atomic<int>& stop, FormedPart& part) {
    for (zl_i64 row = from; row < to; ++row) {
        if (stop.load(std::memory_order_relaxed) != 0) return FormDone;
        zl_u32 axis = 0;
        while (row >= r.rowStart[axis + 1]) ++axis;
        const zl_i32 a = (zl_i32)(r.lo1[axis] + (row - r.rowStart[axis]));
        const zl_i32 i1 = zl::wrapAdd(f.ray.originCell[firstCrossAxis(axis)], a);
        const zl_i32 c2 = f.ray.originCell[secondCrossAxis(axis)];
        for (zl_i32 b = r.lo2[axis]; b <= r.hi2[axis]; ++b) {
            LineShape s;
            if (!makeLineShape(ctx, f.ray.phaseRad, f.ray.halfSize, axis, axisValues[axis].turn, a, i1, b,
                               zl::wrapAdd(c2, b), s)) {
                continue;
            }
            LineGeometry g;
            if (!setUpLine(f, grid, s, axis, g)) return FormUntrusted;
            // A far line records nothing: in front of the origin its hits would lie beyond the depth
            // limit, and for a ray that leaves it behind the tracer measures the distance from the
            // origin itself, farther than any hit's reach.
            if (g.beyondDepth || g.rowFirst > g.rowLast || !meetsWindow(grid, window, g)) continue;
            if (formed.fetch_add(1, std::memory_order_relaxed) >= maxLines) return FormOverBudget;
            CulledLine line;
            line.shape = s;
            makeLineOffset(f.ray.localOrigin, axis, s, line.offset);
            part.lines.push_back(line);
            part.geometry.push_back(g);
            ++part.perAxis[axis];
        }
    }
    return FormDone;
}

}  // namespace

namespace {

// The frame's lines by group of the window's bands, each group's in order: a count, then a fill.
void groupByBands(const LineWindow& w, LineFrame& out) {
    const zl_i32 bands = w.bandLast - w.bandFirst + 1;
    out.groupBands = (bands + ZL_LINE_GROUPS - 1) / ZL_LINE_GROUPS;
    const zl_i32 groups = (bands + out.groupBands - 1) / out.groupBands;
    out.groupStart.assign((size_t)groups + 1, 0u);
    const size_t lines = out.geometry.size();
    for (size_t i = 0; i < lines; ++i) {
        const LineGeometry& g = out.geometry[i];
        const zl_i32 first = (std::max(g.rowFirst, w.bandFirst) - w.bandFirst) / out.groupBands;
        const zl_i32 last = (std::min(g.rowLast, w.bandLast) - w.bandFirst) / out.groupBands;
        for (zl_i32 k = first; k <= last; ++k) ++out.groupStart[(size_t)k + 1];
    }
    for (zl_i32 k = 0; k < groups; ++k) out.groupStart[(size_t)k + 1] += out.groupStart[(size_t)k];
    out.groupLines.resize(out.groupStart[(size_t)groups]);
    std::vector<zl_u32> next(out.groupStart.begin(), out.groupStart.end() - 1);
    for (size_t i = 0; i < lines; ++i) {
        const LineGeometry& g = out.geometry[i];
        const zl_i32 first = (std::max(g.rowFirst, w.bandFirst) - w.bandFirst) / out.groupBands;
        const zl_i32 last = (std::min(g.rowLast, w.bandLast) - w.bandFirst) / out.groupBands;
        for (zl_i32 k = first; k <= last; ++k) out.groupLines[next[(size_t)k]++] = (zl_u32)i;
    }
}

}  // namespace

LineWindow wholeLineWindow(const ShadeContext& ctx, int tileW, int tileH) {
    LineWindow w;
    if (tileW < 1 || tileH < 1 || ctx.width < 1 || ctx.height < 1) return w;
    w.bandLast = (zl_i32)(((zl_i64)ctx.height + tileH - 1) / tileH) - 1;
    w.colLast = (zl_i32)(((zl_i64)ctx.width + tileW - 1) / tileW) - 1;
    return w;
}

bool buildLineFrame(const ShadeContext& ctx, int tileW, int tileH, LineFrame& out) {
    return buildLineFrame(ctx, tileW, tileH, wholeLineWindow(ctx, tileW, tileH), LineBudget{}, out);
}

bool buildLineFrame(const ShadeContext& ctx, int tileW, int tileH, const LineWindow& window,
                    const LineBudget& budget, LineFrame& out) {
    out = LineFrame{};
    const zl_u32 axes = ctx.patternType == PatternLines ? 1u : ctx.patternType == PatternGrid ? 3u : 0u;
    if (axes == 0u || tileW < 1 || tileH < 1 || ctx.width < 1 || ctx.height < 1) return false;
    if (!(ctx.spacing > 0.0f) || !std::isfinite(ctx.spacing)) return false;
    FrameRays f;
    if (!setUpFrameRays(ctx, f)) return false;
    TileGrid grid;
    grid.tileW = tileW;
    grid.tileH = tileH;
    grid.width = ctx.width;
    grid.height = ctx.height;
    grid.tilesX = (zl_i32)(((zl_i64)ctx.width + tileW - 1) / tileW);
    grid.tilesY = (zl_i32)(((zl_i64)ctx.height + tileH - 1) / tileH);
    if (!measureFrame(f, grid)) return false;
    LineWindow w = window;
    w.bandFirst = std::max(w.bandFirst, 0);
    w.colFirst = std::max(w.colFirst, 0);
    w.bandLast = std::min(w.bandLast, grid.tilesY - 1);
    w.colLast = std::min(w.colLast, grid.tilesX - 1);
    if (w.bandFirst > w.bandLast || w.colFirst > w.colLast) return false;

    // The lines of each axis over the frame's ranges, in the tracer's order: at most as many as the
    // budget holds, out of no more than kMaxLooked.
    // Each line takes a place in at most every group of the window's bands.
    constexpr size_t lineBytes = sizeof(CulledLine) + sizeof(LineGeometry) + ZL_LINE_GROUPS * sizeof(zl_u32);
    const size_t maxLines = budget.frameBytes / lineBytes;
    LineRanges r;
    size_t looked = 0;
    double least[3], dLo[3], dHi[3];
    const bool narrow = windowDirections(f, grid, w, least, dLo, dHi);
    r.rowStart[0] = 0;
    for (zl_u32 axis = 0; axis < 3; ++axis) {
        r.lo1[axis] = r.lo2[axis] = 0;
        r.hi1[axis] = r.hi2[axis] = -1;
        if (axis < axes) {
            setUpLineAxis(ctx, f.ray.extDepth, axis, out.axisValues[axis]);
            const double tiltReach = out.axisValues[axis].tiltReach;
            // An axis no pixel of the window traces has no lines to form.
            if (!axisGuardedEverywhere(f, ctx, axis, tiltReach, least)) {
                const zl_u32 j1 = firstCrossAxis(axis), j2 = secondCrossAxis(axis);
                if (!frameIndexRange(f, ctx, j1, tiltReach, r.lo1[axis], r.hi1[axis]) ||
                    !frameIndexRange(f, ctx, j2, tiltReach, r.lo2[axis], r.hi2[axis])) {
                    return false;
                }
                if (narrow) {  // the lines the window's pixels may visit
                    narrowIndexRange(f, ctx, j1, tiltReach, dLo[j1], dHi[j1], r.lo1[axis], r.hi1[axis]);
                    narrowIndexRange(f, ctx, j2, tiltReach, dLo[j2], dHi[j2], r.lo2[axis], r.hi2[axis]);
                    if (r.lo1[axis] > r.hi1[axis] || r.lo2[axis] > r.hi2[axis]) {
                        r.lo1[axis] = r.lo2[axis] = 0;
                        r.hi1[axis] = r.hi2[axis] = -1;
                    }
                }
                const size_t n1 = (size_t)((zl_i64)r.hi1[axis] - r.lo1[axis] + 1);
                const size_t n2 = (size_t)((zl_i64)r.hi2[axis] - r.lo2[axis] + 1);
                if (n1 > kMaxLooked || n2 > kMaxLooked || n1 * n2 > kMaxLooked) return false;
                looked += n1 * n2;
            }
        }
        r.rowStart[axis + 1] = r.rowStart[axis] + ((zl_i64)r.hi1[axis] - r.lo1[axis] + 1);
    }
    if (looked > kMaxLooked) return false;

    // Stretches of rows formed side by side, each into a part of its own, joined in order. Waking the
    // team costs more than forming a few thousand lines.
    const zl_i64 rows = r.rowStart[3];
    const int threads = omp_in_parallel() || looked < kLookedAlone ? 1 : std::max(omp_get_max_threads(), 1);
    const zl_i64 parts = threads > 1 ? std::min<zl_i64>(rows, (zl_i64)threads * 4) : std::min<zl_i64>(rows, 1);
    std::vector<FormedPart> formedParts;
    try {
        formedParts.resize((size_t)std::max<zl_i64>(parts, 0));
    } catch (...) {
        return false;
    }
    size_t widest = 0;  // the most lines of a row
    for (zl_u32 axis = 0; axis < 3; ++axis) widest = std::max(widest, (size_t)((zl_i64)r.hi2[axis] - r.lo2[axis] + 1));
    std::atomic<size_t> formed{0};
    std::atomic<int> stop{0};
    int result = FormDone;
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) if (parts > 1)
    for (zl_i64 k = 0; k < parts; ++k) {
        FormResult partResult;
        try {
            // Reserved, not touched: the pages a part fills are the only ones it takes.
            const zl_i64 from = rows * k / parts, to = rows * (k + 1) / parts;
            const size_t most = std::min((size_t)(to - from) * widest, maxLines + 1);
            formedParts[(size_t)k].lines.reserve(most);
            formedParts[(size_t)k].geometry.reserve(most);
            partResult = formRows(ctx, f, grid, w, out.axisValues, r, rows * k / parts, rows * (k + 1) / parts,
                                  maxLines, formed, stop, formedParts[(size_t)k]);
        } catch (...) {
            partResult = FormNoMemory;
        }
        if (partResult != FormDone) {
            int expected = 0;
            stop.compare_exchange_strong(expected, (int)partResult);
        }
    }
    result = stop.load();
    if (result != FormDone) {
        out = LineFrame{};
        out.overBudget = result == FormOverBudget;
        out.window = w;
        return false;
    }
    try {
        size_t total = 0;
        for (const FormedPart& part : formedParts) total += part.lines.size();
        zl_u32 perAxis[3] = {0u, 0u, 0u};
        if (formedParts.size() == 1u) {  // the part is the frame: no copy
            out.lines.swap(formedParts[0].lines);
            out.geometry.swap(formedParts[0].geometry);
        } else {
            out.lines.reserve(total);
            out.geometry.reserve(total);
        }
        for (FormedPart& part : formedParts) {
            out.lines.insert(out.lines.end(), part.lines.begin(), part.lines.end());
            out.geometry.insert(out.geometry.end(), part.geometry.begin(), part.geometry.end());
            for (int k = 0; k < 3; ++k) perAxis[k] += part.perAxis[k];
            part = FormedPart{};
        }
        out.axisEnd[0] = perAxis[0];
        out.axisEnd[1] = perAxis[0] + perAxis[1];
        out.axisEnd[2] = perAxis[0] + perAxis[1] + perAxis[2];
        groupByBands(w, out);
    } catch (...) {
        out = LineFrame{};
        return false;
    }
    out.window = w;
    out.bandListings = budget.bandListings;
    makeFrameRayValues(ctx, out.ray);
    for (int i = 0; i < 3; ++i) {
        out.world.base[i] = f.wBase[i];
        out.world.perX[i] = f.wPerX[i];
        out.world.perY[i] = f.wPerY[i];
        out.camZ[i] = f.camZ[i] / f.camZLen;
        out.rowNorm[i] = f.rowNorm[i];
    }
    out.usable = true;
    out.ctx = &ctx;
    out.tileW = tileW;
    out.tileH = tileH;
    out.tilesX = grid.tilesX;
    out.bands = grid.tilesY;
    out.axes = axes;
    out.directions = f.pattern;
    out.slip = grid.slip;
    out.tileSpread = (norm3(f.pattern.perX) * tileW + norm3(f.pattern.perY) * tileH) * (1.0 + 1e-9);
    out.footPerDistance = f.footPerDistance;
    out.footMax = grid.footMax;
    out.alongMax = grid.alongMax;
    out.cosPad = grid.cosPad;
    out.camZLen = f.camZLen;
    out.uncropped = cropsOutOfReach(ctx, out.ray, grid.alongMax);
    return true;
}

namespace {

// The pixels of a tile of the band whose rays may reach the line, a bit each, row after row: those
// whose centre's d . N = f0 + fx px + fy py lies within the band the tile's own rays allow. Per row the
// centres that qualify form one run of columns, centre +- half (perFx = 1 / fx), widened by far more
// than the rounding of double precision. Centres within the band inner (surely inside it) are left
// out; inner 0 leaves none out. Bounds that are not numbers leave the whole row.
zl_u32 pixelsReached(const LineFrame& frame, const LineGeometry& g, zl_i32 x0, zl_i32 x1, zl_i32 y0, zl_i32 y1,
                     double allowed, double inner) {
    const double f0 = g.f0, fx = g.fx, fy = g.fy, perFx = g.perFx;
    const zl_i32 cols = x1 - x0;
    // The largest |f0|, |fy py| and |fx px| over the tile bound the rounding of each row's d . N.
    const double size = std::fabs(f0) + std::fabs(fy) * (double)y1 + std::fabs(fx) * ((double)x1 + 1.0);
    const double scale = std::fabs(perFx);
    const double half = (allowed + 1e-12 * size) * scale;
    const double core = (inner - 1e-12 * size) * scale;
    const double left = 0.5 + (double)x0;  // column k's centre lies at x0 + k + 0.5
    uint64_t mask = 0u;
    for (zl_i32 y = y0; y < y1; ++y) {
        const double py = (double)y + 0.5;
        if (fx == 0.0) {  // the whole row or none of it
            if (std::fabs(f0 + fy * py) <= allowed + 1e-12 * size) mask |= (((uint64_t)1 << cols) - 1u) << ((y - y0) * frame.tileW);
            continue;
        }
        const double centre = bandCentre(g, py);
        const double slack = 1e-6 * (1.0 + std::fabs(centre) + half);
        const double a = centre - half - slack - left, b = centre + half + slack - left;
        zl_i32 kLo = 0, kHi = cols - 1;
        if (!std::isnan(a) && !std::isnan(b)) {
            if (a > (double)kHi || b < 0.0) continue;
            if (a > 0.0) kLo = (zl_i32)a + ((double)(zl_i32)a < a ? 1 : 0);  // a rounded up
            if (b < (double)kHi) kHi = (zl_i32)b;                            // b rounded down
            if (kLo > kHi) continue;
        }
        uint64_t run = ((uint64_t)2 << kHi) - ((uint64_t)1 << kLo);
        const double within = core - slack;
        if (within > 0.0) {  // the columns well within the inner band
            const double c = std::max(centre - within - left, -1.0), d = std::min(centre + within - left, (double)cols);
            if (c <= d) {  // false for bounds that are not numbers: nothing is taken out
                const zl_i32 from = std::max((zl_i32)c + ((double)(zl_i32)c < c ? 1 : 0), 0);
                const zl_i32 to = std::min(floorToInt(d), cols - 1);
                if (from <= to) run &= ~(((uint64_t)2 << to) - ((uint64_t)1 << from));
            }
        }
        mask |= run << ((y - y0) * frame.tileW);
    }
    return (zl_u32)mask;
}

// The relative cross indices whose lines the pixels of each tile of the band may visit, for every
// axis: ranges[8 (axis tiles + t) ..] holds lo1, hi1, lo2, hi2 of their union, then those of the indices
// every pixel of the tile visits (empty where its guard may stop an axis); the band's union follows the
// tiles' (at 8 (axes tiles + axis)). A pixel's range on cross axis j spans its origin and the end of its
// search along its unit direction, widened by the half size and the tilt allowance; its ends move
// monotonically with the direction's part j, which over a tile lies between the corners' (the
// unnormalised direction is affine) over the largest and the smallest length of the world direction
// (the largest at a corner, the smallest no less than the least view-axis part of the corners). The ends
// are widened by far more than the pixel's rounding; a range too wide to be trusted is left open.
void tileRanges(const LineFrame& frame, double py0, double py1, const double* top, const double* bottom,
                LineBand& out) {
    const ShadeContext& ctx = *frame.ctx;
    const size_t tiles = (size_t)frame.tilesX;
    const zl_i32 open = 1 << 30;
    out.ranges.assign(8 * frame.axes * (tiles + 1), 0);
    out.guarded.assign(frame.axes * tiles, 0);
    out.lengths.resize(2 * tiles);
    zl_i32* band = out.ranges.data() + 8 * frame.axes * tiles;
    for (zl_u32 axis = 0; axis < frame.axes; ++axis) {
        band[8 * axis] = band[8 * axis + 2] = open;
        band[8 * axis + 1] = band[8 * axis + 3] = -open;
    }
    const PixelRay& ray = frame.ray;
    const double E = ray.extDepth, h = ray.halfSize, sp = ctx.spacing;
    // The world directions through the tiles' corners, each taken once: its view-axis part and length.
    double leftAlong = 0.0, leftLength = 0.0;  // of the tile's left edge
    for (size_t t = 0; t <= tiles; ++t) {
        const double px = (double)std::min((zl_i64)t * frame.tileW, (zl_i64)ctx.width);
        double along[2], length[2];
        for (int k = 0; k < 2; ++k) {
            const double py = k == 0 ? py0 : py1;
            double v[3];
            for (int i = 0; i < 3; ++i) v[i] = frame.world.base[i] + px * frame.world.perX[i] + py * frame.world.perY[i];
            along[k] = dot3(v, frame.camZ);
            length[k] = norm3(v);
        }
        const double edgeAlong = std::min(along[0], along[1]), edgeLength = std::max(length[0], length[1]);
        if (t > 0) {
            out.lengths[2 * (t - 1)] = std::min(leftAlong, edgeAlong);
            out.lengths[2 * (t - 1) + 1] = std::max(leftLength, edgeLength);
        }
        leftAlong = edgeAlong;
        leftLength = edgeLength;
    }
    for (size_t t = 0; t < tiles; ++t) {
        const double* d[4] = {top + 4 * t, top + 4 * (t + 1), bottom + 4 * t, bottom + 4 * (t + 1)};
        const double minLen = out.lengths[2 * t], maxLen = out.lengths[2 * t + 1];
        double dLo[3], dHi[3], dMinAbs[3];
        for (int j = 0; j < 3; ++j) {
            double nLo = INFINITY, nHi = -INFINITY;
            for (int k = 0; k < 4; ++k) {
                nLo = std::min(nLo, d[k][j]);
                nHi = std::max(nHi, d[k][j]);
            }
            dLo[j] = nLo >= 0.0 ? nLo / maxLen : nLo / minLen;
            dHi[j] = nHi >= 0.0 ? nHi / minLen : nHi / maxLen;
            const double slack = 1e-5 * (std::fabs(dLo[j]) + std::fabs(dHi[j])) + 1e-6 * frame.rowNorm[j];
            dLo[j] -= slack;
            dHi[j] += slack;
            dMinAbs[j] = dLo[j] > 0.0 ? dLo[j] : dHi[j] < 0.0 ? -dHi[j] : 0.0;
        }
        for (zl_u32 axis = 0; axis < frame.axes; ++axis) {
            zl_i32* r = out.ranges.data() + 8 * (axis * tiles + t);
            const float tilt = frame.axisValues[axis].tiltReach;
            const double reach = h + tilt;
            const zl_u32 js[2] = {firstCrossAxis(axis), secondCrossAxis(axis)};
            bool trusted = minLen > 0.0 && ray.halfSize >= 0.0f && tilt >= 0.0f;
            bool inner = trusted;  // r[4 ..] hold the ends every pixel's ranges reach
            for (int n = 0; n < 2; ++n) {
                const zl_u32 j = js[n];
                const double o = ray.localOrigin[j], endLo = o + E * dLo[j], endHi = o + E * dHi[j];
                const double lo = (std::min(o, std::min(endLo, endHi)) - reach) / sp;
                const double hi = (std::max(o, std::max(endLo, endHi)) + reach) / sp;
                // The ends every pixel's range reaches at least.
                const double loInner = (std::max(std::min(o, endLo), std::min(o, endHi)) - reach) / sp;
                const double hiInner = (std::min(std::max(o, endLo), std::max(o, endHi)) + reach) / sp;
                const double size = (std::fabs(o) + std::fabs(E) * std::max(std::fabs(dLo[j]), std::fabs(dHi[j])) +
                                     std::fabs(h) + std::fabs(tilt)) / sp;
                // The pixel's own ends, in single precision, lie within err of the exact ones.
                const double err = 1e-5 * (size + 1.0);
                if (minLen > 0.0 && size < 1e5 && lo <= hi) {
                    r[2 * n] = floorToInt(lo - err);
                    r[2 * n + 1] = floorToInt(hi + err);
                    r[4 + 2 * n] = floorToInt(loInner + err);
                    r[4 + 2 * n + 1] = floorToInt(hiInner - err);
                } else {
                    r[2 * n] = -open;
                    r[2 * n + 1] = open;
                    trusted = inner = false;
                }
                band[8 * axis + 2 * n] = std::min(band[8 * axis + 2 * n], r[2 * n]);
                band[8 * axis + 2 * n + 1] = std::max(band[8 * axis + 2 * n + 1], r[2 * n + 1]);
            }
            // Every pixel's guard stops the axis when the ranges every pixel spans hold more lines than
            // maxElements: the tile lists none of its lines.
            const double least1 = (double)r[5] - r[4] + 1.0, least2 = (double)r[7] - r[6] + 1.0;
            out.guarded[axis * tiles + t] =
                inner && least1 >= 1.0 && least2 >= 1.0 && least1 * least2 > (double)ctx.maxElements;
            // Every pixel's guard lets the axis through when the union's lines are few enough and, for
            // untilted lines, no ray runs along them.
            if (trusted) {
                const double n1 = (double)r[1] - r[0] + 1.0, n2 = (double)r[3] - r[2] + 1.0;
                const double across = dMinAbs[js[0]] * dMinAbs[js[0]] + dMinAbs[js[1]] * dMinAbs[js[1]];
                trusted = n1 * n2 <= (double)ctx.maxElements &&
                          (frame.axisValues[axis].turn.tilted || across >= 4e-12);
            }
            if (!trusted) {
                r[4] = r[6] = open;
                r[5] = r[7] = -open;
            }
        }
    }
}

bool inRange(const zl_i32* r, const LineShape& s) {
    return s.a >= r[0] && s.a <= r[1] && s.b >= r[2] && s.b <= r[3];
}

// The reach of the line for the rays of a tile: a hit beside the tube lies at the ray's closest
// approach, s0 = -d . u / |d x L|^2 along the pixel's unit ray (d over |v|, v the world direction), and
// its footprint grows with that distance. Over the tile -d . u (less the rounding of its sign,
// awaySlack) is largest at a corner and |d x L| no less than acrossMin, its largest corner value less
// the spread of the tile's directions; a near line thus reaches no farther than the footprint of its
// nearest hits allows, where the frame's reach takes the farthest.
double tileReach(const LineFrame& frame, const LineGeometry& g, const TileSight& sight, double acrossMin,
                 double awaySlack, double maxLen) {
    if (g.beyondDepth || !(acrossMin > 0.0)) return g.reach;
    const double s0 = std::max(awaySlack - sight.awayLo, 0.0) / (acrossMin * acrossMin) * maxLen * (1.0 + 1e-6);
    const double foot = std::min(std::max(s0, 10.0) * frame.footPerDistance, frame.footMax);
    const double T = foot + std::max(0.5 * foot, g.rad);
    const double reach = (T * (1.0 + 4e-5) + g.fixed) * (1.0 + 1e-5);
    return isFiniteValue(reach) ? std::min(reach, g.reach) : g.reach;
}

// The smallest view-axis cosine the tracer can form for a ray of the tile whose rays' v . camZ (camZ of
// unit length) is at least minLen and |v| at most maxLen, rounded as the frame's; 0 where it cannot be
// bounded away from 0.
double tileCosine(const LineFrame& frame, double minLen, double maxLen) {
    const double cosLow = lowestCosine(minLen * frame.camZLen, maxLen, frame.cosPad);
    return cosLow > 1e-6 ? cosLow : 0.0;
}

// The pixels of a tile whose rays may record a hit from the line, given the tile's corner rays (dirMax
// the largest |d|, minLen and maxLen bounds of |v|). A near line (not far) records nothing for a tile
// whose every ray meets it beyond the depth limit: their closest approaches, s0 = -d . u |v| / |d x L|^2
// along the pixel's unit ray, lie deeper in view than the depth limit by more than a chord of the tube.
// Where every ray leaves a near line behind it, a hit lies at distance 0 and reaches no farther than
// reachBack, and a ray that passes within inner of the axis enters the tube behind the origin and
// records nothing. Elsewhere the reach is that of the tile's nearest hits (tileReach).
zl_u32 tileMask(const LineFrame& frame, const LineGeometry& g, const TileSight& sight, double dirMax,
                double minLen, double maxLen, zl_i32 x0, zl_i32 x1, zl_i32 y0, zl_i32 y1) {
    const double acrossSq = sight.acrossSq, awayLo = sight.awayLo, awayHi = sight.awayHi;
    const double slip = frame.slip, lineLen = std::sqrt(g.dirSq);
    const double acrossMax = std::sqrt(acrossSq) * (1.0 + 1e-9);
    const double acrossMin = acrossMax * (1.0 - 1e-8) - (frame.tileSpread + slip) * lineLen;
    const double awaySlack = (g.awayPerDir * (dirMax + slip) + slip * g.awayLen) * (1.0 + 1e-9);
    if (!g.beyondDepth) {
        const double ahead = -awayHi - awaySlack;
        if (ahead > 0.0 && acrossMin > 0.0 && minLen > 0.0) {
            const double across = acrossMax + slip * lineLen;
            const double s0 = ahead * minLen / (across * across) * (1.0 - 1e-6);
            // s0 bounds from below the view depth of every ray's closest approach, in lengths of the
            // view axis; a hit lies at most a chord before it, and the tracer's view-axis cosine may
            // fall short of the exact one by cosPad.
            const double chord = 2.0 * g.reachBack * maxLen / acrossMin;
            const double cosLow = tileCosine(frame, minLen, maxLen);
            if (cosLow > 0.0) {
                const double view = frame.camZLen * (s0 - chord) * (1.0 - frame.cosPad / cosLow) * (1.0 - 1e-5);
                if (view > std::max((double)frame.ray.depth, 0.0) * (1.0 + 1e-4)) return 0u;
            }
        }
        if (awayLo > awaySlack) {
            const double allowed = allowedFor(g, g.reachBack, acrossMax, dirMax, slip) * (1.0 + 1e-9);
            const double rest = g.turn * (dirMax + slip) + slip * g.normalLen;
            const double inner = g.inner * (acrossMin - slip * lineLen) * (1.0 - 1e-9) - rest;
            return pixelsReached(frame, g, x0, x1, y0, y1, allowed,
                                 g.inner > 0.0 && acrossMin > 0.0 ? inner : 0.0);
        }
    }
    const double reach = tileReach(frame, g, sight, acrossMin, awaySlack, maxLen);
    const double allowed = allowedFor(g, reach, acrossMax, dirMax, slip) * (1.0 + 1e-9);
    return pixelsReached(frame, g, x0, x1, y0, y1, allowed, 0.0);
}

// Lists the lines of the band, tile by tile for the tiles colFirst .. colLast, into out.entries as
// (list, line, pixels). Answers false when they exceed the band's budget.
bool listBand(const LineFrame& frame, zl_i32 band, zl_i32 colFirst, zl_i32 colLast, LineBand& out) {
    const ShadeContext& ctx = *frame.ctx;
    const size_t tiles = out.tiles.size();
    // The rays through the tiles' corners: top row at [c], bottom row at [tiles + 1 + c].
    const zl_i32 y0 = band * frame.tileH, y1 = std::min(y0 + frame.tileH, ctx.height);
    const double py0 = (double)y0, py1 = (double)y1;
    out.corners.resize(8 * (tiles + 1));
    double* top = out.corners.data();
    double* bottom = top + 4 * (tiles + 1);
    for (size_t c = 0; c <= tiles; ++c) {
        const double px = (double)std::min((zl_i64)c * frame.tileW, (zl_i64)ctx.width);
        vertexDirection(frame.directions, px, py0, top + 4 * c);
        vertexDirection(frame.directions, px, py1, bottom + 4 * c);
    }
    tileRanges(frame, py0, py1, top, bottom, out);
    const zl_i32* ranges = out.ranges.data();
    // The largest |d| of each tile's rays, at one of its corners.
    out.dirMax.resize(tiles);
    for (size_t c = 0; c < tiles; ++c) {
        out.dirMax[c] = tileDirection(top + 4 * c, top + 4 * (c + 1), bottom + 4 * c, bottom + 4 * (c + 1));
    }
    out.inRange.assign(frame.axes * tiles, 1);
    const bool masks = out.pixelMasks;

    // Every line whose band of rays can cross the band and that lies in its pixels' ranges, tile by
    // tile.
    const size_t group = (size_t)((band - frame.window.bandFirst) / frame.groupBands);
    const zl_u32* members = frame.groupLines.data();
    const zl_u32 groupEnd = frame.groupStart[group + 1];
    zl_u32 axis = 0;
    for (zl_u32 k = frame.groupStart[group]; k < groupEnd; ++k) {
        const zl_u32 i = members[k];
        while (i >= frame.axisEnd[axis]) ++axis;
        const LineGeometry& g = frame.geometry[i];
        if (band < g.rowFirst || band > g.rowLast) continue;
        if (!inRange(ranges + 8 * (frame.axes * tiles + axis), frame.lines[i].shape)) continue;
        zl_i32 cFirst, cLast;
        if (!bandTiles(frame.tileW, frame.tilesX, g, py0, py1, cFirst, cLast)) continue;
        cFirst = std::max(cFirst, colFirst);
        cLast = std::min(cLast, colLast);
        if (cFirst > cLast) continue;
        // Neighbouring tiles share corners: each corner ray is taken once.
        CornerValues corners[4];
        cornerValues(g, top + 4 * cFirst, corners[1]);
        cornerValues(g, bottom + 4 * cFirst, corners[3]);
        for (zl_i32 c = cFirst; c <= cLast; ++c) {
            corners[0] = corners[1];
            corners[2] = corners[3];
            const double* b = top + 4 * (c + 1);
            const double* h = bottom + 4 * (c + 1);
            cornerValues(g, b, corners[1]);
            cornerValues(g, h, corners[3]);
            if (out.guarded[axis * tiles + c] != 0) continue;
            const double dirMax = out.dirMax[c];
            const zl_i32* range = ranges + 8 * (axis * tiles + c);
            if (!inRange(range, frame.lines[i].shape)) continue;
            const TileSight sight = sightOf(corners);
            if (!tileReaches(g, dirMax, frame.slip, sight)) continue;
            zl_u32 pixels = ~0u;
            if (masks) {
                const zl_i32 x0 = c * frame.tileW, x1 = std::min(x0 + frame.tileW, ctx.width);
                pixels = tileMask(frame, g, sight, dirMax, out.lengths[2 * c], out.lengths[2 * c + 1], x0, x1, y0, y1);
                if (pixels == 0u) continue;
            }
            if (!inRange(range + 4, frame.lines[i].shape)) out.inRange[axis * tiles + c] = 0;
            if (out.entries.size() >= 3 * frame.bandListings) return false;
            out.entries.push_back(axis * (zl_u32)tiles + (zl_u32)c);
            out.entries.push_back(i);
            out.entries.push_back(pixels);
        }
    }
    return true;
}

void walkEveryTile(LineBand& out) {
    out.candidates.clear();
    out.entries.clear();
    for (LineTile& tile : out.tiles) tile = LineTile{LineTileWalk, ~0u, 0u, {0u, 0u, 0u}, {0u, 0u, 0u}};
}

}  // namespace

void buildLineBand(const LineFrame& frame, zl_i32 band, LineBand& out) {
    (void)buildLineBand(frame, band, frame.window.colFirst, frame.window.colLast, out);
}

bool buildLineBand(const LineFrame& frame, zl_i32 band, zl_i32 colFirst, zl_i32 colLast, LineBand& out) {
    const size_t tiles = (size_t)(frame.tilesX > 0 ? frame.tilesX : 0);
    out.candidates.clear();
    out.entries.clear();
    try {
        out.tileW = frame.tileW > 0 ? frame.tileW : 1;
        out.tileH = frame.tileH > 0 ? frame.tileH : 1;
        out.y0 = band * out.tileH;
        out.pixelMasks = (zl_i64)out.tileW * out.tileH <= 32;
        out.tiles.resize(tiles);
        walkEveryTile(out);
        out.runHits.resize(ZL_LINE_RUN);
        // Only the window's tiles can be listed from its lines.
        colFirst = std::max(colFirst, frame.window.colFirst);
        colLast = std::min(colLast, frame.window.colLast);
        if (!frame.usable || band < frame.window.bandFirst || band > frame.window.bandLast || colFirst > colLast) {
            return true;
        }
        if (!listBand(frame, band, colFirst, colLast, out)) {
            walkEveryTile(out);
            return false;
        }
        // Counting sort of the entries by (axis, tile); lines were taken in order, so each list is too.
        const size_t lists = frame.axes * tiles;
        out.cursor.assign(lists + 1, 0u);
        for (size_t k = 0; k < out.entries.size(); k += 3) ++out.cursor[out.entries[k] + 1];
        for (size_t k = 0; k < lists; ++k) out.cursor[k + 1] += out.cursor[k];
        out.candidates.resize(out.entries.size() / 3);
        for (size_t t = (size_t)colFirst; t <= (size_t)colLast; ++t) {
            LineTile& tile = out.tiles[t];
            tile.kind = LineTileList;
            tile.pixels = 0u;
            tile.inRange = 0u;
            for (zl_u32 k = 0; k < frame.axes; ++k) {
                const size_t list = k * tiles + t;
                tile.first[k] = out.cursor[list];
                tile.count[k] = out.cursor[list + 1] - out.cursor[list];
                tile.inRange |= (zl_u32)out.inRange[list] << k;
            }
        }
        for (size_t k = 0; k < out.entries.size(); k += 3) {
            LineCandidate& candidate = out.candidates[out.cursor[out.entries[k]]++];
            candidate.line = out.entries[k + 1];
            candidate.pixels = out.entries[k + 2];
            out.tiles[out.entries[k] % tiles].pixels |= candidate.pixels;
        }
    } catch (...) {
        walkEveryTile(out);
    }
    return true;
}

size_t lineFrameBytes(const LineFrame& frame) {
    return frame.lines.capacity() * sizeof(CulledLine) + frame.geometry.capacity() * sizeof(LineGeometry) +
           (frame.groupStart.capacity() + frame.groupLines.capacity()) * sizeof(zl_u32);
}

size_t lineBandBytes(const LineBand& band) {
    return band.tiles.capacity() * sizeof(LineTile) + band.candidates.capacity() * sizeof(LineCandidate) +
           (band.corners.capacity() + band.lengths.capacity() + band.dirMax.capacity()) * sizeof(double) +
           band.ranges.capacity() * sizeof(zl_i32) +
           band.inRange.capacity() + band.guarded.capacity() +
           (band.entries.capacity() + band.cursor.capacity()) * sizeof(zl_u32) +
           band.runHits.capacity() * sizeof(RunHitList);
}
