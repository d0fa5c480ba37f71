#include "renderer/line_cull.h"

#include <algorithm>
#include <cmath>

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

// The rays of one tile: the four corner directions (pattern space, unnormalised) and what bounds the
// tracer's tests over the tile.
struct TileRays {
    double corner[4][3];
    double cornerSq[4];  // |corner|^2
    double dirMax;       // the largest |corner|
    double foot;         // the largest footprint a hit of the tile can be given
    double slip;         // how far a pixel's computed direction may lie from its exact one
};

// One line as the cull sees it, in double precision.
struct LineGeometry {
    double dir[3];   // L
    double dirSq;    // |L|^2
    double normal[3];  // N = w x L
    double normalLen;  // |N|, the line's distance from the ray origin times |L|
    double rad;
    double roundingSq;  // the tracer's rounding of the squared distance
    double wSlack;      // its absolute errors in w x L
    double turn;        // |N| times the relative turn of d x L, per unit of |d| / |d x L|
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

// The tile's corner rays, and the footprint its hits can have: the hit's view depth is at most depth,
// so its distance along the ray is at most depth over the smallest view-axis cosine of the tile.
bool setUpTile(const FrameRays& f, double px0, double px1, double py0, double py1, TileRays& tile) {
    double minAlong = INFINITY, maxLen = 0.0;
    tile.dirMax = 0.0;
    for (int c = 0; c < 4; ++c) {
        const double px = (c & 1) ? px1 : px0, py = (c & 2) ? py1 : py0;
        double v[3];
        for (int i = 0; i < 3; ++i) {
            tile.corner[c][i] = f.base[i] + px * f.perX[i] + py * f.perY[i];
            v[i] = f.wBase[i] + px * f.wPerX[i] + py * f.wPerY[i];
        }
        tile.cornerSq[c] = dot3(tile.corner[c], tile.corner[c]);
        tile.dirMax = std::max(tile.dirMax, std::sqrt(tile.cornerSq[c]));
        minAlong = std::min(minAlong, dot3(v, f.camZ));
        maxLen = std::max(maxLen, norm3(v));
    }
    // |v| >= v . camZ / |camZ| bounds the smallest ray length of the tile from below.
    if (!(minAlong > 0.0) || !(maxLen > 0.0)) return false;
    const double minLen = minAlong / f.camZLen;
    const double cosPad = 64.0 * kUnit * f.camZLen * (f.spread / minLen + 1.0);
    const double cosLow = (minAlong / maxLen) * (1.0 - 1e-5) - cosPad;
    if (!(cosLow > 1e-6)) return false;
    const double depth = std::max((double)f.ray.depth, 0.0);
    const double reachAlong = depth / cosLow * (1.0 + 1e-5);
    tile.foot = std::max(reachAlong, 10.0) * f.footPerDistance;
    tile.slip = f.matrixNorm * kUnit * (64.0 * f.spread + 20.0 * maxLen);
    return isFiniteValue(tile.foot) && isFiniteValue(tile.slip) && tile.foot < kMaxMagnitude;
}

void setUpLine(const FrameRays& f, const LineShape& s, zl_u32 axis, LineGeometry& g) {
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
}

// The tracer's largest distance for a hit, with its own rounding, as a distance between the lines.
double reachFor(const LineGeometry& g, double foot) {
    const double T = foot + std::max(0.5 * foot, g.rad);
    return (std::sqrt(T * T * (1.0 + 4e-5) + g.roundingSq) + g.wSlack) * (1.0 + 1e-5);
}

// The right-hand side of the candidate test for rays whose |d| is at most dirMax and |d x L| at most
// acrossMax, with the given footprint and slip.
double allowedFor(const LineGeometry& g, double foot, double acrossMax, double dirMax, double slip) {
    return reachFor(g, foot) * (acrossMax + slip) + g.turn * (dirMax + slip) + slip * g.normalLen;
}

bool tileReaches(const LineGeometry& g, const TileRays& tile) {
    double fLo = INFINITY, fHi = -INFINITY, acrossSq = 0.0;
    for (int c = 0; c < 4; ++c) {
        const double fN = dot3(tile.corner[c], g.normal);
        fLo = std::min(fLo, fN);
        fHi = std::max(fHi, fN);
        const double dL = dot3(tile.corner[c], g.dir);
        acrossSq = std::max(acrossSq, tile.cornerSq[c] * g.dirSq - dL * dL);
    }
    const double fMin = (fLo <= 0.0 && fHi >= 0.0) ? 0.0 : std::min(std::fabs(fLo), std::fabs(fHi));
    const double acrossMax = std::sqrt(std::max(acrossSq, 0.0)) * (1.0 + 1e-9);
    return fMin <= allowedFor(g, tile.foot, acrossMax, tile.dirMax, tile.slip) * (1.0 + 1e-9);
}

struct TileGrid {
    zl_i32 tilesX, tilesY, tileW, tileH, width, height;
    std::vector<TileRays> tiles;
    std::vector<double> rowFoot, rowDirMax, rowSlip;  // the largest of each tile row
};

bool setUpTiles(const FrameRays& f, TileGrid& grid) {
    grid.tiles.resize((size_t)grid.tilesX * (size_t)grid.tilesY);
    grid.rowFoot.assign((size_t)grid.tilesY, 0.0);
    grid.rowDirMax.assign((size_t)grid.tilesY, 0.0);
    grid.rowSlip.assign((size_t)grid.tilesY, 0.0);
    for (zl_i32 r = 0; r < grid.tilesY; ++r) {
        const double py0 = (double)r * grid.tileH + 0.5;
        const double py1 = (double)std::min((r + 1) * grid.tileH, grid.height) - 0.5;
        for (zl_i32 c = 0; c < grid.tilesX; ++c) {
            const double px0 = (double)c * grid.tileW + 0.5;
            const double px1 = (double)std::min((c + 1) * grid.tileW, grid.width) - 0.5;
            TileRays& tile = grid.tiles[(size_t)r * grid.tilesX + c];
            if (!setUpTile(f, px0, px1, py0, py1, tile)) return false;
            grid.rowFoot[r] = std::max(grid.rowFoot[r], tile.foot);
            grid.rowDirMax[r] = std::max(grid.rowDirMax[r], tile.dirMax);
            grid.rowSlip[r] = std::max(grid.rowSlip[r], tile.slip);
        }
    }
    return true;
}

// Appends the tiles the line can reach to `out`, row after row. Per row of tiles a bound of the whole
// row gives the columns where d . N can be small enough; each of them is then tested on its own.
void tilesOfLine(const FrameRays& f, const TileGrid& grid, const LineGeometry& g, std::vector<zl_u32>& out) {
    const double f0 = dot3(f.base, g.normal), fx = dot3(f.perX, g.normal), fy = dot3(f.perY, g.normal);
    const double dirLen = std::sqrt(g.dirSq);
    for (zl_i32 r = 0; r < grid.tilesY; ++r) {
        const double py0 = (double)r * grid.tileH + 0.5;
        const double py1 = (double)std::min((r + 1) * grid.tileH, grid.height) - 0.5;
        const double dirMax = grid.rowDirMax[r];
        const double allowed =
            allowedFor(g, grid.rowFoot[r], dirMax * dirLen, dirMax, grid.rowSlip[r]) * (1.0 + 1e-6);
        const double yLo = std::min(fy * py0, fy * py1), yHi = std::max(fy * py0, fy * py1);
        // px with -allowed <= f0 + yPart + fx px <= allowed for some yPart in yLo .. yHi.
        const double lo = -allowed - f0 - yHi, hi = allowed - f0 - yLo;
        zl_i32 cLo = 0, cHi = grid.tilesX - 1;
        if (fx != 0.0) {
            double pxLo = lo / fx, pxHi = hi / fx;
            if (pxLo > pxHi) std::swap(pxLo, pxHi);
            // Tile c spans the centres c * tileW + 0.5 .. min((c + 1) * tileW, width) - 0.5; a column
            // more on each side covers the division's rounding.
            const double first = std::floor((pxLo + 0.5) / grid.tileW) - 2.0;
            const double last = std::floor((pxHi - 0.5) / grid.tileW) + 1.0;
            if (!(last >= 0.0) || !(first <= (double)(grid.tilesX - 1))) {
                if (isFiniteValue(first) && isFiniteValue(last)) continue;  // the band misses this row
            } else {
                if (first > 0.0) cLo = (zl_i32)first;
                if (last < (double)(grid.tilesX - 1)) cHi = (zl_i32)last;
            }
        } else if (!(lo <= 0.0 && hi >= 0.0)) {
            continue;
        }
        for (zl_i32 c = cLo; c <= cHi; ++c) {
            const zl_u32 index = (zl_u32)r * (zl_u32)grid.tilesX + (zl_u32)c;
            if (tileReaches(g, grid.tiles[index])) out.push_back(index);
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
    return cull.shapes.capacity() * sizeof(LineShape) + cull.candidates.capacity() * sizeof(LineCandidate) +
           cull.start.capacity() * sizeof(zl_u32);
}

bool buildLineCull(const ShadeContext& ctx, int tileW, int tileH, LineCull& out) {
    out = LineCull{};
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
    const size_t tileCount = (size_t)grid.tilesX * (size_t)grid.tilesY;
    const size_t gridBytes = tileCount * sizeof(TileRays);
    const size_t startBytes = 2 * (axes * tileCount + 1) * sizeof(zl_u32);  // the offsets and a cursor
    if (gridBytes + startBytes > kBudgetBytes / 2) return false;
    if (!setUpTiles(f, grid)) return false;

    // The lines of each axis over the frame's ranges, in the tracer's order.
    LineTurn turns[3];
    zl_i32 lo1[3], hi1[3], lo2[3], hi2[3];
    size_t lineCount = 0;
    for (zl_u32 axis = 0; axis < axes; ++axis) {
        setUpLineTurn(ctx, axis, turns[axis]);
        double tiltReach = 0.0;
        if (turns[axis].tilted) {
            tiltReach = f.ray.extDepth * zl::sin(zl::minf(0.5f * ctx.randRotation, 90.0f) * 3.1415927f / 180.0f);
        }
        if (!frameIndexRange(f, ctx, firstCrossAxis(axis), tiltReach, lo1[axis], hi1[axis]) ||
            !frameIndexRange(f, ctx, secondCrossAxis(axis), tiltReach, lo2[axis], hi2[axis])) {
            return false;
        }
        const size_t n1 = (size_t)(hi1[axis] - lo1[axis] + 1), n2 = (size_t)(hi2[axis] - lo2[axis] + 1);
        if (n1 > kBudgetBytes || n2 > kBudgetBytes || n1 * n2 > kBudgetBytes) return false;
        lineCount += n1 * n2;
    }
    size_t fixedBytes = gridBytes + startBytes + lineCount * (sizeof(LineShape) + sizeof(zl_u32));
    if (fixedBytes > kBudgetBytes / 2) return false;

    out.shapes.reserve(lineCount);
    std::vector<zl_u32> entryCount;  // per formed line, the number of its tiles
    entryCount.reserve(lineCount);
    std::vector<zl_u32> tileOf;  // the tiles of every formed line, line after line
    const size_t entryBytes = sizeof(zl_u32) + sizeof(LineCandidate);
    const size_t maxEntries = (kBudgetBytes - fixedBytes) / (entryBytes + sizeof(zl_u32));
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
                setUpLine(f, s, axis, g);
                const double size = g.normalLen + g.wSlack + g.rad;
                if (!isFiniteValue(size + g.roundingSq) || size > kMaxMagnitude || size * f.matrixNorm > kMaxMagnitude) {
                    out = LineCull{};
                    return false;
                }
                const size_t before = tileOf.size();
                tilesOfLine(f, grid, g, tileOf);
                if (tileOf.size() == before) continue;
                if (tileOf.size() > maxEntries) {
                    out = LineCull{};
                    return false;
                }
                out.shapes.push_back(s);
                entryCount.push_back((zl_u32)(tileOf.size() - before));
            }
        }
        shapesOfAxis[axis + 1] = (zl_u32)out.shapes.size();
    }

    // Counting sort of the entries by (axis, tile); lines were formed in order, so each list is too.
    const size_t lists = axes * tileCount;
    out.start.assign(lists + 1, 0u);
    {
        size_t k = 0;
        for (zl_u32 axis = 0; axis < axes; ++axis) {
            for (zl_u32 s = shapesOfAxis[axis]; s < shapesOfAxis[axis + 1]; ++s) {
                for (zl_u32 n = 0; n < entryCount[s]; ++n) ++out.start[axis * tileCount + tileOf[k++] + 1];
            }
        }
    }
    for (size_t i = 0; i < lists; ++i) out.start[i + 1] += out.start[i];
    out.candidates.resize(tileOf.size());
    {
        std::vector<zl_u32> cursor(out.start.begin(), out.start.end() - 1);
        size_t k = 0;
        for (zl_u32 axis = 0; axis < axes; ++axis) {
            for (zl_u32 s = shapesOfAxis[axis]; s < shapesOfAxis[axis + 1]; ++s) {
                for (zl_u32 n = 0; n < entryCount[s]; ++n) {
                    out.candidates[cursor[axis * tileCount + tileOf[k++]]++].shape = &out.shapes[s];
                }
            }
        }
        out.peakBytes = lineCullBytes(out) + gridBytes + tileOf.capacity() * sizeof(zl_u32) +
                        entryCount.capacity() * sizeof(zl_u32) + cursor.capacity() * sizeof(zl_u32);
    }

    out.usable = true;
    out.width = ctx.width;
    out.height = ctx.height;
    out.tileW = tileW;
    out.tileH = tileH;
    out.tilesX = grid.tilesX;
    out.tilesY = grid.tilesY;
    out.axes = axes;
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
