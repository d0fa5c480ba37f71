#include "renderer/line_cull.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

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
// of squares, which can lose a few units of 2^-24 times |w x L|^2 + radius^2; its w x L and d x L carry
// absolute errors of a few units of 2^-24 times |w| and |d|, and the latter turns the tracer's notion
// of the ray's line by up to that over |d x L|, which matters only for rays nearly along the line; and
// the pixel's own direction differs from the exact one of its centre by its rounding. Each allowance is
// taken several times larger than what it covers.

namespace {

constexpr double kUnit = 1.0 / 16777216.0;    // 2^-24
constexpr size_t kBudgetBytes = 32u << 20;    // the whole structure, while it is built and after
constexpr double kMaxMagnitude = 1e17;        // beyond this the tracer's products may overflow

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross3(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double norm3(const double* a) { return std::sqrt(dot3(a, a)); }

bool isFiniteValue(double v) { return std::isfinite(v); }

// One line as the cull sees it, in double precision.
struct LineGeometry {
    double dir[3];      // L
    double dirSq;       // |L|^2
    double normal[3];   // N = w x L
    double normalLen;   // |N|, the line's distance from the ray origin times |L|
    double rad;
    double roundingSq;  // the tracer's rounding of the squared distance
    double wSlack;      // its absolute errors in w x L
    double turn;        // |N| times the relative turn of d x L, per unit of |d| / |d x L|
    bool far;           // beyond the reach of the depth limit
    double reach;       // the largest distance between the lines of a hit, with the tracer's rounding
    double reachBack;   // the same for hits with the closest approach behind the origin or in the tube
    double away[3];     // u = L x N: d . u >= 0 where the closest approach lies behind the origin
    double awayLen;     // |u|
    double awayPerDir;  // the tracer's rounding of that sign, per unit of |d|
};

// Everything the frame's rays share.
struct FrameRays {
    PixelRay ray;  // the per-frame values of any pixel's ray: origin, cells, depths, sizes, phase
    double base[3], perX[3], perY[3];  // pattern direction through centre (px, py): base + px perX + py perY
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
    for (int i = 0; i < 3; ++i) {
        f.base[i] = f.perX[i] = f.perY[i] = 0.0;
        for (int j = 0; j < 3; ++j) {
            f.base[i] += M[3 * i + j] * f.wBase[j];
            f.perX[i] += M[3 * i + j] * f.wPerX[j];
            f.perY[i] += M[3 * i + j] * f.wPerY[j];
        }
    }
    f.camZLen = norm3(f.camZ);
    // ndc values reach |aspect tan| and |tan| at the frame's edges; their rounding is relative to that.
    f.spread = f.camZLen + 2.0 * std::fabs(at) * norm3(camX) + 2.0 * std::fabs(t) * norm3(camY);
    f.footPerDistance = 2.0 * std::fabs((double)ctx.tanHalfFov) / (double)H *
                        std::fabs((double)f.ray.maxInvScale) * (1.0 + 1e-4);

    double check = f.matrixNorm + f.spread + f.footPerDistance + f.ray.depth;
    for (int i = 0; i < 3; ++i) check += std::fabs(f.base[i]) + std::fabs(f.perX[i]) + std::fabs(f.perY[i]);
    return isFiniteValue(check) && check < kMaxMagnitude;
}

// The rays through the corners of the tiles. Tile (c, r) holds the pixel centres of the rectangle
// from vertex (c, r) to vertex (c + 1, r + 1): pixel edges c * tileW and min((c + 1) * tileW, width),
// likewise down the rows.
struct TileGrid {
    zl_i32 tilesX, tilesY, tileW, tileH, width, height;
    std::vector<double> vertex;    // 4 per vertex: the pattern direction (unnormalised) and its |d|^2
    std::vector<double> tileDir;   // per tile, the largest |d| of its corners
    double dirMax;                 // the largest |d| of the frame
    double alongMax, footMax;      // the farthest distance along a ray and footprint of a hit in front
    double slip;                   // how far a pixel's computed direction may lie from its exact one
};

// The footprint a hit can have: its view depth is at most depth, so its distance along the ray is at
// most depth over the smallest view-axis cosine of the tile's rays (v . camZ / |v|, of which v . camZ
// is least and |v| largest at corners).
bool setUpTiles(const FrameRays& f, TileGrid& grid) {
    const zl_i32 vx = grid.tilesX + 1, vy = grid.tilesY + 1;
    grid.vertex.resize((size_t)vx * vy * 4);
    std::vector<double> along((size_t)vx * vy), length((size_t)vx * vy);
    for (zl_i32 r = 0; r < vy; ++r) {
        const double py = (double)std::min(r * grid.tileH, grid.height);
        for (zl_i32 c = 0; c < vx; ++c) {
            const double px = (double)std::min(c * grid.tileW, grid.width);
            const size_t i = (size_t)r * vx + c;
            double* d = &grid.vertex[4 * i];
            double v[3];
            for (int k = 0; k < 3; ++k) {
                d[k] = f.base[k] + px * f.perX[k] + py * f.perY[k];
                v[k] = f.wBase[k] + px * f.wPerX[k] + py * f.wPerY[k];
            }
            d[3] = dot3(d, d);
            along[i] = dot3(v, f.camZ);
            length[i] = norm3(v);
        }
    }
    grid.tileDir.resize((size_t)grid.tilesX * grid.tilesY);
    grid.dirMax = grid.alongMax = 0.0;
    double lengthMax = 0.0;
    const double depth = std::max((double)f.ray.depth, 0.0);
    for (zl_i32 r = 0; r < grid.tilesY; ++r) {
        for (zl_i32 c = 0; c < grid.tilesX; ++c) {
            const size_t corners[4] = {(size_t)r * vx + c, (size_t)r * vx + c + 1, (size_t)(r + 1) * vx + c,
                                       (size_t)(r + 1) * vx + c + 1};
            double minAlong = INFINITY, maxLen = 0.0, dirSq = 0.0;
            for (size_t k : corners) {
                minAlong = std::min(minAlong, along[k]);
                maxLen = std::max(maxLen, length[k]);
                dirSq = std::max(dirSq, grid.vertex[4 * k + 3]);
            }
            if (!(minAlong > 0.0) || !(maxLen > 0.0)) return false;
            // |v| >= v . camZ / |camZ| bounds the tile's smallest ray length from below.
            const double minLen = minAlong / f.camZLen;
            const double cosPad = 64.0 * kUnit * f.camZLen * (f.spread / minLen + 1.0);
            const double cosLow = (minAlong / maxLen) * (1.0 - 1e-5) - cosPad;
            if (!(cosLow > 1e-6)) return false;
            grid.alongMax = std::max(grid.alongMax, depth / cosLow * (1.0 + 1e-5));
            grid.tileDir[(size_t)r * grid.tilesX + c] = std::sqrt(dirSq);
            grid.dirMax = std::max(grid.dirMax, std::sqrt(dirSq));
            lengthMax = std::max(lengthMax, maxLen);
        }
    }
    grid.footMax = std::max(grid.alongMax, 10.0) * f.footPerDistance;
    grid.slip = f.matrixNorm * kUnit * (64.0 * f.spread + 20.0 * lengthMax);
    return isFiniteValue(grid.footMax + grid.slip + grid.dirMax) && grid.footMax < kMaxMagnitude;
}

// The tracer's largest distance for a hit, with its own rounding, as a distance between the lines.
double reachFor(const LineGeometry& g, double foot) {
    const double T = foot + std::max(0.5 * foot, g.rad);
    return (std::sqrt(T * T * (1.0 + 4e-5) + g.roundingSq) + g.wSlack) * (1.0 + 1e-5);
}

void setUpLine(const FrameRays& f, const TileGrid& grid, const LineShape& s, zl_u32 axis, LineGeometry& g) {
    const zl_u32 j1 = firstCrossAxis(axis), j2 = secondCrossAxis(axis);
    double w[3];
    w[axis] = f.ray.localOrigin[axis];
    w[j1] = (double)f.ray.localOrigin[j1] - (double)s.q1;
    w[j2] = (double)f.ray.localOrigin[j2] - (double)s.q2;
    for (int i = 0; i < 3; ++i) g.dir[i] = s.dir[i];
    g.dirSq = dot3(g.dir, g.dir);
    cross3(w, g.dir, g.normal);
    g.normalLen = norm3(g.normal);
    const double wLen = norm3(w);
    g.rad = std::fabs((double)s.rad);
    g.wSlack = 16.0 * kUnit * wLen;
    const double e = g.normalLen + g.wSlack;
    g.roundingSq = 64.0 * kUnit * (e * e + g.rad * g.rad);
    g.turn = 64.0 * kUnit * (g.normalLen + g.wSlack);

    // A hit in front of the origin lies within alongMax |D| of it, and the line within the reach of
    // that point (with the roots' and the closest approach's rounding, a few thousandths of the
    // distances): a line farther away has none.
    const double T = grid.footMax + std::max(0.5 * grid.footMax, g.rad);
    g.far = 0.99 * g.normalLen > T + 0.01 * g.rad + 1.01 * grid.alongMax * f.matrixNorm + 32.0 * kUnit * wLen;
    g.reachBack = reachFor(g, 10.0 * f.footPerDistance);
    g.reach = g.far ? g.reachBack : reachFor(g, grid.footMax);
    cross3(g.dir, g.normal, g.away);
    g.awayLen = norm3(g.away);
    g.awayPerDir = 32.0 * kUnit * (g.normalLen + wLen) * std::sqrt(g.dirSq) * 1.01;
}

// The right-hand side of the band test for rays whose |d| is at most dirMax and |d x L| at most
// acrossMax.
double allowedFor(const LineGeometry& g, double reach, double acrossMax, double dirMax, double slip) {
    return reach * (acrossMax + slip) + g.turn * (dirMax + slip) + slip * g.normalLen;
}

// What the band test needs of one corner ray d: d . N, |d x L|^2 and d . u.
struct CornerValues {
    double normal, acrossSq, away;
};

void cornerValues(const LineGeometry& g, const TileGrid& grid, zl_i32 c, zl_i32 r, CornerValues& v) {
    const double* d = &grid.vertex[4 * ((size_t)r * (grid.tilesX + 1) + c)];
    v.normal = dot3(d, g.normal);
    const double dL = dot3(d, g.dir);
    v.acrossSq = d[3] * g.dirSq - dL * dL;
    v.away = dot3(d, g.away);
}

// fMin <= allowedFor(reach, sqrt(acrossSq), ...), without the square root where it is not needed.
bool withinBand(const LineGeometry& g, double reach, double fMin, double acrossSq, double dirMax, double slip) {
    const double rest = allowedFor(g, reach, 0.0, dirMax, slip) * (1.0 + 1e-9);
    if (fMin <= rest) return true;
    const double acrossMax = std::sqrt(std::max(acrossSq, 0.0)) * (1.0 + 1e-9);
    return fMin <= allowedFor(g, reach, acrossMax, dirMax, slip) * (1.0 + 1e-9);
}

// The tile whose corners hold the values a, b (top) and e, h (bottom).
bool tileReaches(const LineGeometry& g, const TileGrid& grid, zl_i32 c, zl_i32 r, const CornerValues* corners) {
    double fLo = INFINITY, fHi = -INFINITY, acrossSq = 0.0, awayLo = INFINITY, awayHi = -INFINITY;
    for (int k = 0; k < 4; ++k) {
        const CornerValues& v = corners[k];
        fLo = std::min(fLo, v.normal);
        fHi = std::max(fHi, v.normal);
        acrossSq = std::max(acrossSq, v.acrossSq);
        awayLo = std::min(awayLo, v.away);
        awayHi = std::max(awayHi, v.away);
    }
    const double dirMax = grid.tileDir[(size_t)r * grid.tilesX + c];
    const double awaySlack = (g.awayPerDir * (dirMax + grid.slip) + grid.slip * g.awayLen) * (1.0 + 1e-9);
    if (g.far && awayHi < -awaySlack) {
        return false;  // every ray of the tile would meet the line in front of the origin
    }
    const double fMin = (fLo <= 0.0 && fHi >= 0.0) ? 0.0 : std::min(std::fabs(fLo), std::fabs(fHi));
    if (!withinBand(g, g.reach, fMin, acrossSq, dirMax, grid.slip)) return false;
    // A near line reaches its full distance only for rays whose closest approach can lie in front of
    // the origin (d . u below the rounding of its sign somewhere in the tile); rays that leave it behind
    // them, or meet its tube, have the footprint of distance 10.
    if (g.far || awayLo <= awaySlack) return true;
    return withinBand(g, g.reachBack, fMin, acrossSq, dirMax, grid.slip);
}

// The indices k of the tiles whose span [k * size, min((k + 1) * size, limit)] of pixel coordinates
// meets lo .. hi, within 0 .. count - 1; a tile more on each side covers the division's rounding.
// Answers false when there is none; an undefined bound counts as open.
bool tileSpan(double lo, double hi, zl_i32 size, zl_i32 count, zl_i32& first, zl_i32& last) {
    first = 0;
    last = count - 1;
    const double f = std::floor(lo / size) - 1.0, l = std::floor(hi / size) + 1.0;
    if (f > (double)(count - 1) || l < 0.0) return false;
    if (f > 0.0) first = (zl_i32)f;
    if (l < (double)(count - 1)) last = (zl_i32)l;
    return true;
}

// The pixel coordinates p within 0 .. limit with -allowed <= base + slope p + other <= allowed for
// some other in otherLo .. otherHi.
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
    if (std::isnan(lo) || std::isnan(hi)) lo = 0.0, hi = limit;
    return true;
}

// Appends the tiles the line can reach to `out`, row after row. The band |d . N| <= allowed of the
// whole frame bounds the rows and, per row, the columns; each tile of them is then tested on its own.
void tilesOfLine(const FrameRays& f, const TileGrid& grid, const LineGeometry& g, std::vector<zl_u32>& out) {
    const double f0 = dot3(f.base, g.normal), fx = dot3(f.perX, g.normal), fy = dot3(f.perY, g.normal);
    const double allowed =
        allowedFor(g, g.reach, grid.dirMax * std::sqrt(g.dirSq), grid.dirMax, grid.slip) * (1.0 + 1e-6);
    const double W = grid.width, H = grid.height;
    double yLo, yHi;
    zl_i32 rFirst, rLast;
    if (!bandSpan(f0, fy, std::min(0.0, fx * W), std::max(0.0, fx * W), allowed, H, yLo, yHi) ||
        !tileSpan(yLo, yHi, grid.tileH, grid.tilesY, rFirst, rLast)) {
        return;
    }
    for (zl_i32 r = rFirst; r <= rLast; ++r) {
        const double py0 = (double)r * grid.tileH, py1 = std::min((double)(r + 1) * grid.tileH, H);
        double xLo, xHi;
        zl_i32 cFirst, cLast;
        if (!bandSpan(f0, fx, std::min(fy * py0, fy * py1), std::max(fy * py0, fy * py1), allowed, W, xLo,
                      xHi) ||
            !tileSpan(xLo, xHi, grid.tileW, grid.tilesX, cFirst, cLast)) {
            continue;
        }
        // Neighbouring tiles share corners: each corner ray is taken once per row.
        CornerValues corners[4];
        cornerValues(g, grid, cFirst, r, corners[1]);
        cornerValues(g, grid, cFirst, r + 1, corners[3]);
        for (zl_i32 c = cFirst; c <= cLast; ++c) {
            corners[0] = corners[1];
            corners[2] = corners[3];
            cornerValues(g, grid, c + 1, r, corners[1]);
            cornerValues(g, grid, c + 1, r + 1, corners[3]);
            if (tileReaches(g, grid, c, r, corners)) out.push_back((zl_u32)r * (zl_u32)grid.tilesX + (zl_u32)c);
        }
    }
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

}  // namespace

size_t lineCullBytes(const LineCull& cull) {
    return cull.lines.capacity() * sizeof(CulledLine) + cull.candidates.capacity() * sizeof(LineCandidate) +
           cull.start.capacity() * sizeof(zl_u32);
}

namespace {

enum class Build { Done, OverBudget, Refused };

// Builds the lists for tiles of tileW x tileH pixels within the memory budget and at most entryLimit
// entries.
Build buildWithTiles(const ShadeContext& ctx, const FrameRays& f, zl_u32 axes, int tileW, int tileH,
                     size_t entryLimit, LineCull& out) {
    out = LineCull{};
    TileGrid grid;
    grid.tileW = tileW;
    grid.tileH = tileH;
    grid.width = ctx.width;
    grid.height = ctx.height;
    grid.tilesX = (zl_i32)(((zl_i64)ctx.width + tileW - 1) / tileW);
    grid.tilesY = (zl_i32)(((zl_i64)ctx.height + tileH - 1) / tileH);
    const size_t tileCount = (size_t)grid.tilesX * (size_t)grid.tilesY;
    const size_t gridBytes = (tileCount + 3 * (grid.tilesX + grid.tilesY + 1)) * 7 * sizeof(double);
    const size_t startBytes = 2 * (axes * tileCount + 1) * sizeof(zl_u32);  // the offsets and a cursor
    if (gridBytes + startBytes > kBudgetBytes / 2) return Build::OverBudget;
    if (!setUpTiles(f, grid)) return Build::Refused;

    // The lines of each axis over the frame's ranges, in the tracer's order.
    LineTurn turns[3];
    zl_i32 lo1[3], hi1[3], lo2[3], hi2[3];
    size_t lineCount = 0;
    for (zl_u32 axis = 0; axis < axes; ++axis) {
        setUpLineTurn(ctx, axis, turns[axis]);
        const double tiltReach = lineTiltReach(ctx, turns[axis], f.ray.extDepth);
        if (!frameIndexRange(f, ctx, firstCrossAxis(axis), tiltReach, lo1[axis], hi1[axis]) ||
            !frameIndexRange(f, ctx, secondCrossAxis(axis), tiltReach, lo2[axis], hi2[axis])) {
            return Build::Refused;
        }
        const size_t n1 = (size_t)(hi1[axis] - lo1[axis] + 1), n2 = (size_t)(hi2[axis] - lo2[axis] + 1);
        if (n1 > kBudgetBytes || n2 > kBudgetBytes || n1 * n2 > kBudgetBytes) return Build::Refused;
        lineCount += n1 * n2;
    }
    const size_t fixedBytes = gridBytes + startBytes + lineCount * (sizeof(CulledLine) + sizeof(zl_u32));
    if (fixedBytes > kBudgetBytes / 2) return Build::Refused;

    out.lines.reserve(lineCount);
    std::vector<zl_u32> entryCount;  // per formed line, the number of its tiles
    entryCount.reserve(lineCount);
    std::vector<zl_u32> tileOf;  // the tiles of every formed line, line after line
    // An entry is a tile number while the lists are gathered (up to twice that as the vector grows),
    // then a candidate.
    const size_t maxEntries =
        std::min(entryLimit, (kBudgetBytes - fixedBytes) / (2 * sizeof(zl_u32) + sizeof(LineCandidate)));
    zl_u32 shapesOfAxis[4] = {0, 0, 0, 0};
    for (zl_u32 axis = 0; axis < axes; ++axis) {
        const zl_i32 c1 = f.ray.originCell[firstCrossAxis(axis)], c2 = f.ray.originCell[secondCrossAxis(axis)];
        for (zl_i32 a = lo1[axis]; a <= hi1[axis]; ++a) {
            const zl_i32 i1 = zl::wrapAdd(c1, a);
            for (zl_i32 b = lo2[axis]; b <= hi2[axis]; ++b) {
                LineShape s;
                if (!makeLineShape(ctx, f.ray.phaseRad, f.ray.halfSize, axis, turns[axis], a, i1, b,
                                   zl::wrapAdd(c2, b), s)) {
                    continue;
                }
                LineGeometry g;
                setUpLine(f, grid, s, axis, g);
                const double size = g.normalLen + g.wSlack + g.rad;
                if (!isFiniteValue(size + g.roundingSq) || size > kMaxMagnitude ||
                    size * f.matrixNorm > kMaxMagnitude) {
                    out = LineCull{};
                    return Build::Refused;
                }
                const size_t before = tileOf.size();
                tilesOfLine(f, grid, g, tileOf);
                if (tileOf.size() == before) continue;
                if (tileOf.size() > maxEntries) {
                    out = LineCull{};
                    return Build::OverBudget;
                }
                CulledLine line;
                line.shape = s;
                for (int i = 0; i < 3; ++i) line.normal[i] = (float)g.normal[i];
                // The pixel's tests in single precision: their dot products and the vectors' rounding.
                const double lineLen = std::sqrt(g.dirSq);
                line.reach = (float)((g.reach * lineLen + g.turn) * (1.0 + 1e-4) + 16.0 * kUnit * g.normalLen);
                line.reachBack =
                    (float)((g.reachBack * lineLen + g.turn) * (1.0 + 1e-4) + 16.0 * kUnit * g.normalLen);
                for (int i = 0; i < 3; ++i) line.away[i] = (float)g.away[i];
                line.awaySlack = (float)(g.awayPerDir * (1.0 + 1e-4) + 16.0 * kUnit * g.awayLen);
                line.along = (float)(grid.alongMax * (1.0 + 1e-4));
                out.lines.push_back(line);
                entryCount.push_back((zl_u32)(tileOf.size() - before));
            }
        }
        shapesOfAxis[axis + 1] = (zl_u32)out.lines.size();
    }

    // Counting sort of the entries by (axis, tile); lines were formed in order, so each list is too.
    const size_t lists = axes * tileCount;
    out.start.assign(lists + 1, 0u);
    size_t k = 0;
    for (zl_u32 axis = 0; axis < axes; ++axis) {
        for (zl_u32 s = shapesOfAxis[axis]; s < shapesOfAxis[axis + 1]; ++s) {
            for (zl_u32 n = 0; n < entryCount[s]; ++n) ++out.start[axis * tileCount + tileOf[k++] + 1];
        }
    }
    for (size_t i = 0; i < lists; ++i) out.start[i + 1] += out.start[i];
    out.candidates.resize(tileOf.size());
    std::vector<zl_u32> cursor(out.start.begin(), out.start.end() - 1);
    k = 0;
    for (zl_u32 axis = 0; axis < axes; ++axis) {
        for (zl_u32 s = shapesOfAxis[axis]; s < shapesOfAxis[axis + 1]; ++s) {
            for (zl_u32 n = 0; n < entryCount[s]; ++n) {
                out.candidates[cursor[axis * tileCount + tileOf[k++]]++].line = &out.lines[s];
            }
        }
    }
    out.peakBytes = lineCullBytes(out) + gridBytes + tileOf.capacity() * sizeof(zl_u32) +
                    entryCount.capacity() * sizeof(zl_u32) + cursor.capacity() * sizeof(zl_u32);
    out.usable = true;
    out.width = ctx.width;
    out.height = ctx.height;
    out.tileW = tileW;
    out.tileH = tileH;
    out.tilesX = grid.tilesX;
    out.tilesY = grid.tilesY;
    out.axes = axes;
    return Build::Done;
}

}  // namespace

bool buildLineCull(const ShadeContext& ctx, int tileW, int tileH, LineCull& out) {
    out = LineCull{};
    const zl_u32 axes = ctx.patternType == PatternLines ? 1u : ctx.patternType == PatternGrid ? 3u : 0u;
    if (axes == 0u || tileW < 1 || tileH < 1 || ctx.width < 1 || ctx.height < 1) return false;
    if (!(ctx.spacing > 0.0f) || !std::isfinite(ctx.spacing)) return false;
    FrameRays f;
    if (!setUpFrameRays(ctx, f)) return false;
    // Lists over the budget are gathered for larger tiles, which cross fewer tiles per line; every
    // pixel of a larger tile may use its list just the same. A first look through tiles eight times as
    // large tells roughly where to start: a line's band crosses about twice the tiles at half the size.
    // Untilted lines are left to the per-pixel reach instead, which serves them well: longer lists
    // would cost more.
    const int coarsest = 8;
    const auto sizeAt = [&](int scale, int& w, int& h) {
        w = (int)std::min<zl_i64>((zl_i64)tileW * scale, ctx.width);
        h = (int)std::min<zl_i64>((zl_i64)tileH * scale, ctx.height);
    };
    int w = 0, h = 0;
    sizeAt(coarsest, w, h);
    const double budgetEntries = (double)kBudgetBytes / (2 * sizeof(zl_u32) + sizeof(LineCandidate));
    const bool tilted = ctx.randRotation > 0.0f;
    // Untilted lines give up as soon as the first look shows that the requested size cannot fit.
    const size_t probeLimit = tilted ? SIZE_MAX : (size_t)(0.8 * budgetEntries / coarsest);
    LineCull probe;
    if (buildWithTiles(ctx, f, axes, w, h, probeLimit, probe) != Build::Done) return false;
    const double probeEntries = (double)probe.candidates.size();
    int scale = 1;
    while (scale < coarsest && probeEntries * coarsest / scale > 0.8 * budgetEntries) scale *= 2;
    if (scale > 1 && !tilted) return false;
    if (scale < coarsest) probe = LineCull{};  // within the budget only one structure at a time
    for (; scale < coarsest; scale *= 2) {
        sizeAt(scale, w, h);
        const Build result = buildWithTiles(ctx, f, axes, w, h, SIZE_MAX, out);
        if (result == Build::Done) return true;
        if (result == Build::Refused || !tilted) return false;
    }
    if (!probe.usable) {
        sizeAt(coarsest, w, h);
        return buildWithTiles(ctx, f, axes, w, h, SIZE_MAX, out) == Build::Done;
    }
    out = std::move(probe);
    return true;
}

bool lineCullTile(const LineCull& cull, zl_i32 x, zl_i32 y, zl_u32 axis, const LineCandidate*& list,
                  zl_u32& count) {
    if (!cull.usable || axis >= cull.axes || x < 0 || y < 0 || x >= cull.width || y >= cull.height) {
        return false;
    }
    const size_t tiles = (size_t)cull.tilesX * (size_t)cull.tilesY;
    const size_t i = axis * tiles + (size_t)(y / cull.tileH) * (size_t)cull.tilesX + (size_t)(x / cull.tileW);
    list = cull.candidates.data() + cull.start[i];
    count = cull.start[i + 1] - cull.start[i];
    return true;
}

