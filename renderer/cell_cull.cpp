#include "renderer/cell_cull.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "renderer/shade/lattice_reach.h"
#include "renderer/shade/lattice_walk.h"
#include "renderer/shade/shade_pixel.h"

// A tile's rays all start at the camera, and their directions fill the cone spanned by the rays of its
// corners. A cell that a pixel's own reach would keep lies within that reach's radius of the pixel's
// line; seen from the cone's middle direction d0 it then lies within that radius plus |u| times the
// cone's spread, u being the cell centre relative to the camera. A group of tiles therefore collects
// the cells of the pixel reach around d0 with the radius of each stretch widened by its distance times
// the group's spread, and with the footprint taken at the farthest a cell of the stretch can lie; each
// tile keeps those of them that pass the same test for its own cone, cell by cell.
namespace {

constexpr zl_u32 kNoCell = ~0u;

// The directions of a tile's rays.
struct TileCone {
    float dir[3];   // the middle direction in pattern space (close to unit length)
    double unit[3]; // dir made unit length
    double spread;  // every pixel's unit pattern direction lies within this distance of dir's
    double lenMin;  // bounds of |patternDir| over the tile's pixels
    double lenMax;
};

double length3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

bool unitOf(const double* v, double* out) {
    const double len = length3(v);
    if (!(len > 0.0) || !std::isfinite(len)) return false;
    for (int i = 0; i < 3; ++i) out[i] = v[i] / len;
    return true;
}

double distance3(const double* a, const double* b) {
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return length3(d);
}

// The pattern-space images of the camera's axes: the pixel ray's direction before it is made unit
// length is linear in them.
struct CameraImage {
    double axis[3][3];  // of camAxisX, camAxisY, camAxisZ
};

CameraImage cameraImage(const ShadeContext& ctx) {
    CameraImage image;
    const float* axes[3] = {ctx.camAxisX, ctx.camAxisY, ctx.camAxisZ};
    const double inv[3] = {ctx.invScaleX, ctx.invScaleY, ctx.invScaleZ};
    for (int a = 0; a < 3; ++a) {
        for (int i = 0; i < 3; ++i) {
            const float* m = &ctx.rotation[3 * i];
            image.axis[a][i] = inv[i] * ((double)m[0] * axes[a][0] + (double)m[1] * axes[a][1] +
                                         (double)m[2] * axes[a][2]);
        }
    }
    return image;
}

// The ray through a corner of the band's tiles: a pixel edge x = t * ZL_CULL_TILE_W (or the frame's
// right edge) on the band's top or bottom edge, in double precision, by the pixel ray's formula there.
bool edgeRay(const ShadeContext& ctx, const CameraImage& image, double px, double py, CellEdgeRay& e) {
    const double ndcX = (2.0 * px / ctx.width - 1.0) * ctx.aspect * ctx.tanHalfFov;
    const double ndcY = (2.0 * py / ctx.height - 1.0) * ctx.tanHalfFov;
    double pattern[3];
    for (int i = 0; i < 3; ++i) {
        e.world[i] = ctx.camAxisZ[i] + ndcX * ctx.camAxisX[i] + ndcY * ctx.camAxisY[i];
        pattern[i] = image.axis[2][i] + ndcX * image.axis[0][i] + ndcY * image.axis[1][i];
    }
    return std::isfinite(e.world[0] + e.world[1] + e.world[2]) && unitOf(pattern, e.unit);
}

// The cone of the pixels whose centres lie between the four corner rays (top left, top right, bottom
// left, bottom right); for a tile of a group, the lengths are the group's. The exact directions of those pixels are positive combinations of the
// corners', so they lie in every spherical cap around d0 that holds the corners; the computed ones
// stray from the exact ones by the rounding of the pixel ray, which the spread allows for relative to
// the lattice's unevenness of scale.
bool tileCone(const ShadeContext& ctx, const CellEdgeRay* const corners[4], const TileCone* group,
              TileCone& cone) {
    double dSum[3] = {0, 0, 0};
    for (int c = 0; c < 4; ++c) {
        for (int i = 0; i < 3; ++i) dSum[i] += corners[c]->unit[i];
    }
    double d0[3];
    if (!unitOf(dSum, d0)) return false;
    for (int i = 0; i < 3; ++i) cone.dir[i] = (float)d0[i];
    const double dirF[3] = {cone.dir[0], cone.dir[1], cone.dir[2]};
    if (!unitOf(dirF, d0)) return false;
    for (int i = 0; i < 3; ++i) cone.unit[i] = d0[i];
    double spreadSq = 0.0;
    for (int c = 0; c < 4; ++c) {
        const double* u = corners[c]->unit;
        const double e[3] = {u[0] - d0[0], u[1] - d0[1], u[2] - d0[2]};
        spreadSq = std::max(spreadSq, e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    }
    const double inv[3] = {std::fabs((double)ctx.invScaleX), std::fabs((double)ctx.invScaleY),
                           std::fabs((double)ctx.invScaleZ)};
    const double invMax = std::max(std::max(inv[0], inv[1]), inv[2]);
    if (group) {
        // A tile of a group: its pixels' lengths lie within the group's bounds.
        cone.lenMin = group->lenMin;
        cone.lenMax = group->lenMax;
    } else {
        const double invMin = std::min(std::min(inv[0], inv[1]), inv[2]);
        if (!std::isfinite(invMax) || !(invMin > 0.0)) return false;
        double w[4][3], wSum[3] = {0, 0, 0}, w0[3];
        for (int c = 0; c < 4; ++c) {
            if (!unitOf(corners[c]->world, w[c])) return false;
            for (int i = 0; i < 3; ++i) wSum[i] += w[c][i];
        }
        if (!unitOf(wSum, w0)) return false;
        double worldSpread = 0.0;
        for (int c = 0; c < 4; ++c) worldSpread = std::max(worldSpread, distance3(w[c], w0));
        worldSpread = worldSpread * 1.001 + 1e-5;
        // |pattern image| of the middle world direction, and how far it can move over the tile.
        double p0[3];
        for (int i = 0; i < 3; ++i) {
            const float* m = &ctx.rotation[3 * i];
            p0[i] = inv[i] * ((double)m[0] * w0[0] + (double)m[1] * w0[1] + (double)m[2] * w0[2]);
        }
        const double len0 = length3(p0);
        const double move = invMax * (worldSpread + 1e-5);
        cone.lenMin = std::max(len0 * (1.0 - 1e-5) - move, invMin * (1.0 - 1e-4) - 1e-5 * invMax);
        cone.lenMax = std::min(len0 * (1.0 + 1e-5) + move, invMax * (1.0 + 1e-4));
        if (!(cone.lenMin > 0.0) || !(cone.lenMax >= cone.lenMin)) return false;
    }
    cone.spread = std::sqrt(spreadSq) * 1.001 + 1e-6 + 4e-5 * invMax / cone.lenMin;
    return cone.spread < 0.3;
}

// The cell box that holds every pixel's box: the pixel's box bounds with its direction anywhere in the
// cone, one cell wider for the rounding. Answers false beyond the range the reach works in.
bool tileBox(const ShadeContext& ctx, const PixelRay& frame, const TileCone& cone, zl_i32* lo,
             zl_i32* hi) {
    const double sp = ctx.spacing, ext = frame.extDepth;
    for (int i = 0; i < 3; ++i) {
        double pdLo = 1e300, pdHi = -1e300;
        for (double len : {cone.lenMin, cone.lenMax}) {
            for (double comp : {cone.dir[i] - cone.spread, cone.dir[i] + cone.spread}) {
                pdLo = std::min(pdLo, len * comp);
                pdHi = std::max(pdHi, len * comp);
            }
        }
        const double o = frame.localOrigin[i];
        const double e1 = o + ext * pdLo, e2 = o + ext * pdHi;
        const double slack = 1e-5 * (std::fabs(o) + std::fabs(ext) * cone.lenMax);
        const double mn = std::min(o, std::min(e1, e2)) - slack;
        const double mx = std::max(o, std::max(e1, e2)) + slack;
        const double l = std::floor(mn / sp - 1.0) - 1.0, h = std::floor(mx / sp + 1.0) + 1.0;
        const double range = (double)(1 << 20) - 2.0;
        if (!(l >= -range) || !(h <= range)) return false;
        lo[i] = (zl_i32)l;
        hi[i] = (zl_i32)h;
    }
    return true;
}

// True when every pixel of the tile holds more cells in its box than the guard allows: the box spans at
// least |extDepth * patternDir| / spacing + 2 cells on each axis.
bool tileGuardTrips(const ShadeContext& ctx, const PixelRay& frame, const TileCone& cone) {
    const double sp = ctx.spacing, ext = std::fabs((double)frame.extDepth);
    double cells = 1.0;
    for (int i = 0; i < 3; ++i) {
        const double least = std::max(std::fabs((double)cone.dir[i]) - cone.spread, 0.0) * cone.lenMin;
        const double span = ext * least / sp;
        const double rounding = 1e-5 * (std::fabs((double)frame.localOrigin[i]) + ext * cone.lenMax) / sp;
        cells *= std::max(span * (1.0 - 1e-4) - rounding + 2.0 - 0.01, 1.0);
    }
    return cells > (double)ctx.maxElements;
}

struct TileReach {
    LatticeReach R;
    ReachShape shape;
    float L;
    float lenMin;
    float spread;
    float boxLoU[3], boxHiU[3];
    // Crosses near the camera: how far ahead along d0 (beyond the spread) the pixels keep them, and
    // for unturned crosses the slab across a bar they must lie in.
    bool crossTurned;
    float crossSpan;
    float crossAhead;
};

// The radius around d0 within which every cell of a stretch whose parameters reach P in magnitude lies,
// when it can record a hit for some pixel of the tile. A cell at distance r from d0's line lies at most
// P |d0| + r from the camera, and the reach of a pixel grows with that distance, at most by the slope
// below (footprint, rounding allowance, spread). While that slope stays below 1, every r beyond the
// least one that covers itself is covered too, so that least r (checked, not trusted) is the radius;
// otherwise the box's farthest distance sets it.
float tileRadius(const TileReach& T, float P) {
    const float len = zl::sqrt(T.R.a);
    const auto radiusAt = [&](float U) {
        const float u = zl::minf(U, T.L) * (1.0f + ZL_REACH_LOOSE);
        const float pixel = reachRadius(T.shape, 0.0f, u / T.lenMin * (1.0f + ZL_REACH_LOOSE), T.lenMin);
        return (pixel + u * T.spread) * (1.0f + ZL_REACH_LOOSE) + T.shape.margin;
    };
    const float slope = (1.5f * T.shape.footScale / T.lenMin + 1.6e-3f) * 1.001f + T.spread * 1.001f;
    if (!(slope < 0.95f)) return radiusAt(T.L);
    const float reach = zl::fabs(P) * len;
    // The slope is small, so one step from the radius at the stretch's end nearly reaches the least
    // radius; the margin on top makes the check pass.
    const float r0 = radiusAt(reach);
    const float r = radiusAt(reach + r0 * 1.05f) * 1.02f + T.shape.margin;
    return radiusAt(reach + r) <= r ? r : radiusAt(T.L);
}

// One stretch of d0 between parameters pA and pB, open at an end when it is the first or last.
void addTileStretch(TileReach& T, float pA, float pB, bool closedBelow, bool closedAbove, float pMin,
                    float pMax) {
    LatticeReach& R = T.R;
    const float overlap = 1e-3f * (pB - pA) + ZL_REACH_LOOSE * (zl::fabs(pA) + zl::fabs(pB)) +
                          T.shape.margin + 1e-4f * R.spacing;
    const float pa = closedBelow ? zl::maxf(pA - overlap, pMin) : pMin;
    const float pb = closedAbove ? zl::minf(pB + overlap, pMax) : pMax;
    const float radius = tileRadius(T, zl::maxf(zl::fabs(pa), zl::fabs(pb)));
    ReachRegion& g = R.region[R.regionCount++];
    reachStartRegion(g, radius, T.boxLoU, T.boxHiU);
    for (int i = 0; i < 3; ++i) {
        const float p = pa * R.dir[i], q = pb * R.dir[i];
        g.lo[i] = zl::maxf(g.lo[i], zl::minf(p, q) - radius);
        g.hi[i] = zl::minf(g.hi[i], zl::maxf(p, q) + radius);
    }
    if (closedBelow) reachAddPlane(g, -R.dir[0], -R.dir[1], -R.dir[2], -pa * R.a);
    if (closedAbove) reachAddPlane(g, R.dir[0], R.dir[1], R.dir[2], pb * R.a);
}

// Crosses that the pixel reaches keep near or behind the camera: for each pixel a half-space across
// its own direction (and, for unturned crosses, a slab across each bar); across d0 the half-space moves
// by at most the farthest distance times the spread.
void addTileCrossBehind(const ShadeContext& ctx, TileReach& T) {
    LatticeReach& R = T.R;
    const ReachShape& shape = T.shape;
    const float h = shape.size, r = shape.barRadius, L = T.L;
    const float fringe = zl::sqrt((shape.footScale * 10.0f + r) * (shape.footScale * 10.0f + r) +
                                  ZL_REACH_ROUNDING * (L * L + h * h + r * r));
    const float along = (h + r + 2.0f * fringe + ZL_REACH_LOOSE * L + shape.jitter) *
                            (1.0f + ZL_REACH_LOOSE) +
                        shape.margin;
    const float moved = L * T.spread * 1.001f + ZL_REACH_LOOSE * L + shape.margin;
    const float len = zl::sqrt(R.a);
    T.crossTurned = ctx.randRotation > 0.0f;
    T.crossSpan = -1.0f;
    T.crossAhead = along * (1.0f + ZL_REACH_LOOSE);
    if (ctx.randRotation > 0.0f) {
        ReachRegion& g = R.region[R.regionCount++];
        reachStartRegion(g, -1.0f, T.boxLoU, T.boxHiU);
        reachAddPlane(g, R.dir[0], R.dir[1], R.dir[2], (along + moved) * len * (1.0f + ZL_REACH_LOOSE));
        return;
    }
    const float span = (h + r + shape.jitterAxis) * (1.0f + ZL_REACH_LOOSE) + shape.margin +
                       ZL_REACH_LOOSE * L;
    const float behind = 1.4142136f * shape.jitterAxis * (1.0f + ZL_REACH_LOOSE) + shape.margin +
                         ZL_REACH_LOOSE * L;
    const float ahead = zl::maxf(along, behind + span) + moved;
    T.crossSpan = span;
    T.crossAhead = zl::maxf(along, behind + span) * (1.0f + ZL_REACH_LOOSE);
    for (int k = 0; k < 3; ++k) {
        ReachRegion& g = R.region[R.regionCount++];
        reachStartRegion(g, -1.0f, T.boxLoU, T.boxHiU);
        float axis[3] = {0.0f, 0.0f, 0.0f};
        axis[k] = 1.0f;
        reachAddPlane(g, axis[0], axis[1], axis[2], span);
        reachAddPlane(g, -axis[0], -axis[1], -axis[2], span);
        reachAddPlane(g, R.dir[0], R.dir[1], R.dir[2], ahead * len * (1.0f + ZL_REACH_LOOSE));
    }
}

// The tile's reach, or false when its bounds cannot be trusted.
bool makeTileReach(const ShadeContext& ctx, const PixelRay& frame, const TileCone& cone,
                   const zl_i32* boxLo, const zl_i32* boxHi, TileReach& T) {
    LatticeReach& R = T.R;
    const float sp = ctx.spacing;
    float farSq = 0.0f;
    for (int i = 0; i < 3; ++i) {
        R.boxLo[i] = boxLo[i];
        R.boxHi[i] = boxHi[i];
        R.origin[i] = frame.localOrigin[i];
        R.dir[i] = cone.dir[i];
        T.boxLoU[i] = ((float)boxLo[i] + 0.5f) * sp - R.origin[i] - 1e-3f * sp;
        T.boxHiU[i] = ((float)boxHi[i] + 0.5f) * sp - R.origin[i] + 1e-3f * sp;
        const float farthest = zl::maxf(zl::fabs(T.boxLoU[i]), zl::fabs(T.boxHiU[i]));
        farSq += farthest * farthest;
    }
    R.spacing = sp;
    R.a = R.dir[0] * R.dir[0] + R.dir[1] * R.dir[1] + R.dir[2] * R.dir[2];
    // The pixels' own reaches hold only for rays in this range of length.
    if (!(cone.lenMin * cone.lenMin >= 1.01e-8) || !(cone.lenMax * cone.lenMax < 0.99e12)) return false;
    T.lenMin = (float)(cone.lenMin * (1.0 - 1e-6));
    T.spread = (float)(cone.spread * (1.0 + 1e-6));

    const float L0 = zl::sqrt(farSq);
    T.shape = latticeReachShape(ctx, frame, L0);
    T.L = (L0 + T.shape.jitter) * (1.0f + ZL_REACH_LOOSE);
    T.shape.margin = 1e-6f * (T.L + T.shape.size + T.shape.barRadius);
    if (!reachUsable(T.L, 1e15f) || !reachUsable(T.shape.size, 1e15f) ||
        !reachUsable(T.shape.barRadius, 1e15f) || !reachUsable(T.shape.footScale, 1e15f) ||
        !reachUsable(T.shape.footSlack, 1e15f)) {
        return false;
    }
    R.margin = T.shape.margin;

    // The parameters along d0 of the box's cell centres.
    float pMin = 0.0f, pMax = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float p = T.boxLoU[i] * R.dir[i], q = T.boxHiU[i] * R.dir[i];
        pMin += zl::minf(p, q);
        pMax += zl::maxf(p, q);
    }
    const float len = zl::sqrt(R.a);
    pMin = pMin / R.a - 1e-4f * T.L / len;
    pMax = pMax / R.a + 1e-4f * T.L / len;

    // Stretches as the pixel's: behind the camera; in front up to about the depth limit, in equal
    // parts; beyond.
    R.regionCount = 0;
    const float vx = ctx.patternViewX, vy = ctx.patternViewY, vz = ctx.patternViewZ;
    const float viewLen = zl::sqrt(vx * vx + vy * vy + vz * vz);
    const float dirView = R.dir[0] * vx + R.dir[1] * vy + R.dir[2] * vz;
    float pUse = pMax;
    if (ctx.patternViewLenSq > 1e-12f && frame.depth >= 0.0f && dirView > 1e-3f * len * viewLen) {
        pUse = zl::minf(pMax, frame.depth * ctx.patternViewLenSq / dirView * 1.02f);
    }
    const float f0 = zl::maxf(pMin, 0.0f);
    const float f1 = zl::maxf(f0, pUse);
    bool first = true;
    if (pMin < 0.0f) {
        addTileStretch(T, pMin, zl::minf(0.0f, pMax), false, pMax > 0.0f, pMin, pMax);
        first = false;
    }
    if (pMax > 0.0f) {
        const float step = (f1 - f0) / (float)ZL_REACH_SEGMENTS;
        const bool tail = pMax > f1;
        if (step > 0.0f) {
            for (int i = 0; i < ZL_REACH_SEGMENTS; ++i) {
                const float pA = f0 + step * (float)i;
                const float pB = i + 1 == ZL_REACH_SEGMENTS ? f1 : f0 + step * (float)(i + 1);
                const bool last = i + 1 == ZL_REACH_SEGMENTS && !tail;
                addTileStretch(T, pA, pB, !first, !last, pMin, pMax);
                first = false;
            }
        }
        if (tail) addTileStretch(T, f1, pMax, !first, false, pMin, pMax);
    }
    T.crossTurned = false;
    T.crossSpan = -1.0f;
    T.crossAhead = 0.0f;
    if (ctx.patternType == PatternCross) addTileCrossBehind(ctx, T);
    reachAddDepthPlane(ctx, R, frame.depth, T.shape, T.L);
    return finishLatticeReach(R, T.boxLoU, T.boxHiU, boxLo, boxHi);
}

// What a tile's test needs of a shown element of its group's reach: its centre relative to the camera,
// its distance, and the radius a pixel's reach has there for an element of no jitter. Crosses next to
// the camera are kept only when the camera's position along one of their bars lies within the bar,
// the very test their shape makes through the ray's part next to the camera.
//
// Before its element is looked up, a cell is judged by its unjittered centre, with the radius allowing
// for the jitter: that test costs no memory access and turns away most cells of the group's reach.
void describeCell(const ShadeContext& ctx, const PixelRay& frame, const TileReach& T, CellPoint& p) {
    const double sp = ctx.spacing;
    CellReach& r = p.reach;
    double u[3];
    for (int i = 0; i < 3; ++i) {
        u[i] = ((double)p.k[i] + 0.5) * sp - (double)frame.localOrigin[i];
        r.u[i] = (float)u[i];
    }
    const double length = length3(u);
    r.length = (float)(length * (1.0 + 1e-6));
    const float reach = r.length * (1.0f + ZL_REACH_LOOSE);
    r.radius = reachRadius(T.shape, 0.0f, reach / T.lenMin * (1.0f + ZL_REACH_LOOSE), T.lenMin);
    r.ahead = T.crossAhead;
    r.margin = T.shape.margin;
    r.always = false;
    // Unturned crosses: within a bar's slab of the camera.
    r.nearCamera = T.crossTurned;
    for (int k = 0; k < 3; ++k) r.nearCamera = r.nearCamera || std::fabs(u[k]) <= T.crossSpan;
}

// The element's own reach, once the cell has passed describeCell's test.
void describeElement(const ShadeContext& ctx, const TileReach& T, const ReachShape& exact, CellPoint& p) {
    CellReach& r = p.reach;
    double u[3];
    for (int i = 0; i < 3; ++i) {
        r.u[i] = -p.e.w[i];
        u[i] = r.u[i];
    }
    const double length = length3(u);
    if (!(length < 1e30)) {
        r.always = true;
        return;
    }
    r.length = (float)(length * (1.0 + 1e-6));
    const float reach = r.length * (1.0f + ZL_REACH_LOOSE);
    r.radius = reachRadius(exact, 0.0f, reach / T.lenMin * (1.0f + ZL_REACH_LOOSE), T.lenMin);
    if (ctx.patternType == PatternCross) {
        const float radius = ctx.crossWidth / 2.0f;
        bool onBar = false;
        for (int j = 0; j < 3; ++j) {
            onBar = onBar || !(zl::fabs(vecDot(p.e.w, &p.e.axes[3 * j])) > p.e.h + radius);
        }
        r.nearCamera = r.nearCamera && onBar;
    }
}

// Collects the shown elements of a group's reach that some ray of the group's cone can keep.
struct GroupCellVisit {
    const ShadeContext* ctx;
    const CellTable* table;
    const PixelRay* frame;
    const TileReach* T;
    const TileCone* cone;
    ReachShape exact;  // the group's shape without jitter: a shown element's centre is its own
    bool cross;
    std::vector<CellPoint>* out;
    size_t limit;        // the size out may reach
    bool resume = false;  // a later round: only the cells after `after` in the walk's order
    zl_i32 after[3] = {0, 0, 0};
    double visitCap = -1.0;  // when not negative, the cells the rounds may visit before overrun
    double visited = 0.0;
    bool overrun = false;
    bool operator()(zl_i32 kx, zl_i32 ky, zl_i32 kz, zl_u32 hashXY) {
        if (visitCap >= 0.0 && ++visited > visitCap) {
            overrun = true;
            return false;
        }
        if (resume && (kx < after[0] || (kx == after[0] && (ky < after[1] || (ky == after[1] && kz <= after[2]))))) {
            return true;
        }
        CellPoint p;
        p.k[0] = kx;
        p.k[1] = ky;
        p.k[2] = kz;
        const zl_u32 hash = hashXY ^ cellHashZ(zl::wrapAdd(frame->originCell[2], kz));
        describeCell(*ctx, *frame, *T, p);
        if (!cellReaches(p.reach, cone->unit, cone->spread, cross)) return true;
        const LatticeElement* e;
        if (!frameElement(*table, *ctx, *frame, p.k, hash, p.e, e)) return true;
        if (e != &p.e) p.e = *e;
        describeElement(*ctx, *T, exact, p);
        if (!cellReaches(p.reach, cone->unit, cone->spread, cross)) return true;
        if (out->size() >= limit) return false;
        p.cell = kNoCell;
        out->push_back(p);
        return true;
    }
};

// The columns the enumeration of a reach runs through, at most.
double reachColumns(const LatticeReach& R, const zl_i32* lo, const zl_i32* hi) {
    return ((double)R.kxHi - (double)R.kxLo + 1.0) * ((double)hi[1] - (double)lo[1] + 1.0);
}

// The shown elements of a group of tiles' reach that its rays can keep, appended to points, or the
// kind every tile of the group takes; a group of more than budget such elements leaves points
// as it found them and answers CellTileWalk.
CellTileKind buildGroup(const ShadeContext& ctx, const CellTable& table, const PixelRay& frame,
                        const TileCone& cone, size_t budget, std::vector<CellPoint>& points) {
    if (tileGuardTrips(ctx, frame, cone)) return CellTileEmpty;
    zl_i32 lo[3], hi[3];
    if (!tileBox(ctx, frame, cone, lo, hi)) return CellTileWalk;
    TileReach T;
    if (!makeTileReach(ctx, frame, cone, lo, hi, T)) return CellTileWalk;
    const size_t start = points.size();
    GroupCellVisit visit{&ctx, &table, &frame, &T, &cone, T.shape, ctx.patternType == PatternCross,
                         &points, start + budget};
    visit.exact.jitter = 0.0f;
    visit.exact.jitterAxis = 0.0f;
    // A reach of more columns or cells than this is too loose for the group's rays.
    visit.visitCap = 4.0 * (double)budget;
    if (reachColumns(T.R, lo, hi) > visit.visitCap || !forEachReachCell(T.R, frame.originCell, lo, hi, visit)) {
        points.resize(start);
        return CellTileWalk;
    }
    return points.size() == start ? CellTileEmpty : CellTileList;
}

// The point's place in the band's candidates, stored the first time a tile keeps it.
zl_u32 candidateOf(const CellPoint& p, CellBand& band) {
    CellCandidate c;
    for (int i = 0; i < 3; ++i) c.k[i] = p.k[i];
    c.e = p.e;
    band.cells.push_back(c);
    band.reach.push_back(p.reach);
    return (zl_u32)band.cells.size() - 1;
}

// The rays through the tiles' corners on pixel edge row y, into out[0 .. tiles].
void edgeRow(const ShadeContext& ctx, const CameraImage& image, double y, size_t tiles, CellEdgeRay* out) {
    const zl_i32 width = ctx.width > 0 ? ctx.width : 0;
    for (size_t t = 0; t <= tiles; ++t) {
        const double px = (double)std::min((zl_i32)t * ZL_CULL_TILE_W, width);
        out[t].ok = edgeRay(ctx, image, px, y, out[t]);
    }
}

// The cone of tiles first .. end - 1 between two edge rows (top at [0], bottom at [tiles + 1]).
bool coneOf(const ShadeContext& ctx, const std::vector<CellEdgeRay>& edges, size_t tiles, size_t first,
            size_t end, const TileCone* group, TileCone& cone) {
    const size_t idx[4] = {first, end, tiles + 1 + first, tiles + 1 + end};
    const CellEdgeRay* corners[4];
    for (int c = 0; c < 4; ++c) {
        if (!edges[idx[c]].ok) return false;
        corners[c] = &edges[idx[c]];
    }
    return tileCone(ctx, corners, group, cone);
}

// The hits of the pixels of the rectangle [x0, x1) x [y0, y1), pixels[0 .. count - 1], from the
// rectangle's own reach in rounds of at most budget shown elements. A rectangle whose reach holds more
// cells than the boxes of its pixels together (its rays spread too far for the reach to stay narrow),
// or whose rays no cone can hold, is taken in two halves, down to single pixels, which walk their own
// reach.
bool roundsOver(const ShadeContext& ctx, const CellTable& table, const PixelRay& frame, const CameraImage& image,
                size_t budget, const zl_i32* area, RoundPixel* pixels, int count, CellRounds& scratch) {
    // Each pixel's own box and guard, as its walk decides them: a pixel whose guard trips records
    // nothing, and the rest bound the rectangle and, by their boxes' cells, the rounds' visits.
    double cap = 0.0;
    int live = 0;
    zl_i32 rect[4] = {area[1], area[0], area[3], area[2]};
    for (int i = 0; i < count; ++i) {
        RoundPixel& p = pixels[i];
        p.live = latticeCellBox(ctx, *p.ray, p.box) && latticeGuardPasses(p.box, ctx.maxElements);
        p.start = p.hits->count;
        if (!p.live) continue;
        cap += (double)p.box.count[0] * (double)p.box.count[1] * (double)p.box.count[2];
        rect[0] = std::min(rect[0], p.x);
        rect[1] = std::max(rect[1], p.x + 1);
        rect[2] = std::min(rect[2], p.y);
        rect[3] = std::max(rect[3], p.y + 1);
        std::swap(pixels[live++], p);
    }
    count = live;
    if (count == 0) return true;
    if (rect[1] - rect[0] == 1 && rect[3] - rect[2] == 1) {
        // One pixel: its own reach.
        for (int i = 0; i < count; ++i) walkLattice(ctx, *pixels[i].ray, *pixels[i].hits);
        return true;
    }
    const auto halves = [&]() {
        zl_i32 a[4] = {rect[0], rect[1], rect[2], rect[3]}, b[4] = {rect[0], rect[1], rect[2], rect[3]};
        if (rect[1] - rect[0] >= rect[3] - rect[2]) {
            a[1] = b[0] = rect[0] + (rect[1] - rect[0]) / 2;
        } else {
            a[3] = b[2] = rect[2] + (rect[3] - rect[2]) / 2;
        }
        RoundPixel* mid = std::partition(pixels, pixels + count, [&](const RoundPixel& p) {
            return p.x >= a[0] && p.x < a[1] && p.y >= a[2] && p.y < a[3];
        });
        const int n = (int)(mid - pixels);
        return roundsOver(ctx, table, frame, image, budget, a, pixels, n, scratch) &&
               roundsOver(ctx, table, frame, image, budget, b, mid, count - n, scratch);
    };
    CellEdgeRay corners[4];
    const double xs[4] = {(double)rect[0], (double)rect[1], (double)rect[0], (double)rect[1]};
    const double ys[4] = {(double)rect[2], (double)rect[2], (double)rect[3], (double)rect[3]};
    bool ok = true;
    for (int c = 0; c < 4; ++c) ok = edgeRay(ctx, image, xs[c], ys[c], corners[c]) && ok;
    const CellEdgeRay* const cornerOf[4] = {&corners[0], &corners[1], &corners[2], &corners[3]};
    TileCone cone;
    if (!ok || !tileCone(ctx, cornerOf, nullptr, cone)) return halves();
    zl_i32 lo[3], hi[3];
    TileReach T;
    if (!tileBox(ctx, frame, cone, lo, hi) || !makeTileReach(ctx, frame, cone, lo, hi, T)) return halves();
    const bool cross = ctx.patternType == PatternCross;
    GroupCellVisit visit{&ctx, &table, &frame, &T, &cone, T.shape, cross, &scratch.points,
                         std::max(budget, size_t(1))};
    visit.exact.jitter = 0.0f;
    visit.exact.jitterAxis = 0.0f;
    visit.visitCap = cap;
    if (reachColumns(T.R, lo, hi) > cap) return halves();
    for (;;) {
        scratch.points.clear();
        const bool whole = visit.resume ? forEachReachCell(T.R, frame.originCell, lo, hi, visit, visit.after[0],
                                                           visit.after[1])
                                        : forEachReachCell(T.R, frame.originCell, lo, hi, visit);
        if (visit.overrun) {
            for (int i = 0; i < count; ++i) pixels[i].hits->count = pixels[i].start;
            return halves();
        }
        const size_t n = scratch.points.size();
        scratch.cells.resize(n);
        scratch.reach.resize(n);
        scratch.list.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const CellPoint& p = scratch.points[i];
            for (int a = 0; a < 3; ++a) scratch.cells[i].k[a] = p.k[a];
            scratch.cells[i].e = p.e;
            scratch.reach[i] = p.reach;
            scratch.list[i] = (zl_u32)i;
        }
        // The pixels take this round's elements after those of the rounds before, as their walk would.
        for (int i = 0; i < count && n > 0; ++i) {
            const RoundPixel& p = pixels[i];
            if (!p.live) continue;
            if (cross) {
                const CellReachKeep keep = cellReachKeep(scratch.reach.data(), *p.ray);
                walkCellCandidates(ctx, *p.ray, p.box, scratch.cells.data(), scratch.list.data(), (zl_u32)n,
                                   keep, *p.hits);
            } else {
                const KeepEveryCandidate keep{};
                walkCellCandidates(ctx, *p.ray, p.box, scratch.cells.data(), scratch.list.data(), (zl_u32)n,
                                   keep, *p.hits);
            }
        }
        if (whole) return true;
        visit.resume = true;
        for (int a = 0; a < 3; ++a) visit.after[a] = scratch.points.back().k[a];
    }
}

}  // namespace

bool collectTileRounds(const ShadeContext& ctx, const CellTable& table, zl_i32 y0, size_t t, size_t budget,
                       const zl_i32* xs, const zl_i32* ys, const PixelRay* rays, HitList* const* hits, int count,
                       CellRounds& scratch) {
    if (!(ctx.spacing > 0.0f) || !std::isfinite(ctx.spacing)) return false;
    PixelRay frame;
    makeFrameRayValues(ctx, frame);
    const zl_i32 width = ctx.width > 0 ? ctx.width : 0;
    const zl_i32 rect[4] = {std::min((zl_i32)t * ZL_CULL_TILE_W, width),
                            std::min((zl_i32)(t + 1) * ZL_CULL_TILE_W, width), y0,
                            std::min(y0 + ZL_CULL_TILE_H, ctx.height)};
    scratch.pixels.resize((size_t)count);
    for (int i = 0; i < count; ++i) {
        RoundPixel& p = scratch.pixels[(size_t)i];
        p.x = xs[i];
        p.y = ys[i];
        p.ray = &rays[i];
        p.hits = hits[i];
    }
    return roundsOver(ctx, table, frame, cameraImage(ctx), budget, rect, scratch.pixels.data(), count, scratch);
}

namespace {

// Shades the pixels of tile t of the band in rounds into the band's shaded pixels; answers false when
// the tile's bounds cannot be trusted.
bool shadeTileInRounds(const ShadeContext& ctx, const CellTable& table, zl_i32 y0, size_t t, CellBand& band) {
    const zl_i32 width = ctx.width > 0 ? ctx.width : 0;
    const zl_i32 x0 = (zl_i32)t * ZL_CULL_TILE_W, x1 = std::min(x0 + ZL_CULL_TILE_W, width);
    const zl_i32 yEnd = std::min(y0 + ZL_CULL_TILE_H, ctx.height);
    CellRounds& r = band.rounds;
    r.rays.resize(ZL_CULL_TILE_W * ZL_CULL_TILE_H);
    r.hits.resize(ZL_CULL_TILE_W * ZL_CULL_TILE_H);
    HitList* lists[ZL_CULL_TILE_W * ZL_CULL_TILE_H];
    int places[ZL_CULL_TILE_W * ZL_CULL_TILE_H];
    zl_i32 xs[ZL_CULL_TILE_W * ZL_CULL_TILE_H], ys[ZL_CULL_TILE_W * ZL_CULL_TILE_H];
    int count = 0;
    for (zl_i32 y = y0; y < yEnd; ++y) {
        for (zl_i32 x = x0; x < x1; ++x) {
            PixelRay& ray = r.rays[(size_t)count];
            ray = band.frame;
            if (!makeDirectionAt(ctx, pixelNdcX(ctx, x), pixelNdcY(ctx, y), ray)) continue;
            lists[count] = &r.hits[(size_t)count];
            lists[count]->count = 0;
            places[count] = (y - y0) * ZL_CULL_TILE_W + (x - x0);
            xs[count] = x;
            ys[count] = y;
            ++count;
        }
    }
    if (!collectTileRounds(ctx, table, y0, t, band.groupCells, xs, ys, r.rays.data(), lists, count, r)) {
        return false;
    }
    if (band.shaded.size() < band.tiles.size() * ZL_CULL_TILE_W * ZL_CULL_TILE_H) {
        band.shaded.resize(band.tiles.size() * ZL_CULL_TILE_W * ZL_CULL_TILE_H);
    }
    ShadedPixel* out = band.shaded.data() + t * ZL_CULL_TILE_W * ZL_CULL_TILE_H;
    for (int i = 0; i < ZL_CULL_TILE_W * ZL_CULL_TILE_H; ++i) out[i] = ShadedPixel{0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < count; ++i) out[places[i]] = resolveHits(*lists[i]);
    band.tiles[t] = CellTile{CellTileShaded, (zl_u32)(t * ZL_CULL_TILE_W * ZL_CULL_TILE_H), 0u};
    return true;
}

// Collects, for each group of the block of bands that starts at row y0, the shown elements that some ray
// of the block's part of the group can keep. A group whose cone or reach cannot be trusted, or that
// holds too many, is left to each band to collect on its own.
void buildBlock(const ShadeContext& ctx, const CellTable& table, const CameraImage& image, zl_i32 y0,
                size_t tiles, CellBand& band) {
    band.blockRow = -1;
    band.blockPoints.clear();
    band.blockGroups.assign((tiles + ZL_CULL_GROUP - 1) / ZL_CULL_GROUP, CellBlockGroup{CellTileWalk, 0u, 0u});
    const zl_i32 yEnd = std::min(y0 + ZL_CULL_TILE_H * ZL_CULL_BLOCK, ctx.height);
    edgeRow(ctx, image, y0, tiles, band.edges.data());
    edgeRow(ctx, image, yEnd, tiles, band.edges.data() + tiles + 1);
    for (size_t g = 0; g < band.blockGroups.size(); ++g) {
        const size_t g0 = g * ZL_CULL_GROUP, g1 = std::min(g0 + ZL_CULL_GROUP, tiles);
        TileCone cone;
        if (!coneOf(ctx, band.edges, tiles, g0, g1, nullptr, cone)) continue;
        CellBlockGroup& group = band.blockGroups[g];
        // The block's points stay within one group's budget; the groups past it collect band by band.
        group.first = (zl_u32)band.blockPoints.size();
        if (band.blockPoints.size() >= band.groupCells) continue;
        group.kind = buildGroup(ctx, table, band.frame, cone, band.groupCells - band.blockPoints.size(),
                                band.blockPoints);
        group.count = (zl_u32)band.blockPoints.size() - group.first;
    }
    band.blockRow = y0;
}

}  // namespace

void buildCellBand(const ShadeContext& ctx, const CellTable& table, zl_i32 y0, CellBand& band) {
    const zl_i32 width = ctx.width > 0 ? ctx.width : 0;
    const size_t tiles = (size_t)((width + ZL_CULL_TILE_W - 1) / ZL_CULL_TILE_W);
    band.cells.clear();
    band.reach.clear();
    band.lists.clear();
    try {
        band.tiles.resize(tiles);
        band.edges.resize(2 * (tiles + 1));
        band.points.clear();
        for (CellTile& tile : band.tiles) tile = CellTile{CellTileWalk, 0u, 0u};
        if (!(ctx.spacing > 0.0f) || !std::isfinite(ctx.spacing)) return;
        PixelRay& frame = band.frame;
        makeFrameRayValues(ctx, frame);
        const CameraImage image = cameraImage(ctx);
        const zl_i32 block = y0 - y0 % (ZL_CULL_TILE_H * ZL_CULL_BLOCK);
        if (band.blockRow != block) buildBlock(ctx, table, image, block, tiles, band);
        // Edge rays: top row at [t], bottom row at [tiles + 1 + t].
        const zl_i32 yEnd = std::min(y0 + ZL_CULL_TILE_H, ctx.height);
        edgeRow(ctx, image, y0, tiles, band.edges.data());
        edgeRow(ctx, image, yEnd, tiles, band.edges.data() + tiles + 1);
        const bool cross = ctx.patternType == PatternCross;
        for (size_t g = 0; g < band.blockGroups.size(); ++g) {
            const size_t g0 = g * ZL_CULL_GROUP, g1 = std::min(g0 + ZL_CULL_GROUP, tiles);
            TileCone groupCone;
            if (!coneOf(ctx, band.edges, tiles, g0, g1, nullptr, groupCone)) {
                // Rays spread too far for one cone: each tile on its own.
                for (size_t t = g0; t < g1; ++t) shadeTileInRounds(ctx, table, y0, t, band);
                continue;
            }
            // The group's points: those of the block that the band's rays can keep, or its own.
            const CellBlockGroup& blockGroup = band.blockGroups[g];
            const CellPoint* source = band.blockPoints.data() + blockGroup.first;
            size_t count = blockGroup.count;
            CellTileKind kind = (CellTileKind)blockGroup.kind;
            band.picks.clear();
            if (kind == CellTileList && tileGuardTrips(ctx, frame, groupCone)) kind = CellTileEmpty;
            if (kind == CellTileList) {
                for (size_t i = 0; i < count; ++i) {
                    if (cellReaches(source[i].reach, groupCone.unit, groupCone.spread, cross)) {
                        band.picks.push_back((zl_u32)i);
                    }
                }
            } else if (kind == CellTileWalk) {
                band.points.clear();
                kind = buildGroup(ctx, table, frame, groupCone, band.groupCells, band.points);
                source = band.points.data();
                count = band.points.size();
                for (size_t i = 0; i < count; ++i) band.picks.push_back((zl_u32)i);
            }
            // More than a group or the band may hold: its tiles in rounds.
            const size_t picks = band.picks.size();
            const bool fits = band.cells.size() + picks <= band.bandCells &&
                              band.lists.size() + picks * (g1 - g0) <= band.bandCells * 4;
            if (kind == CellTileWalk || (kind == CellTileList && !fits)) {
                for (size_t t = g0; t < g1; ++t) shadeTileInRounds(ctx, table, y0, t, band);
                continue;
            }
            if (kind != CellTileList || band.picks.empty()) {
                for (size_t t = g0; t < g1; ++t) band.tiles[t].kind = CellTileEmpty;
                continue;
            }
            band.pickCells.assign(band.picks.size(), kNoCell);
            for (size_t t = g0; t < g1; ++t) {
                CellTile& tile = band.tiles[t];
                TileCone cone;
                if (!coneOf(ctx, band.edges, tiles, t, t + 1, &groupCone, cone)) cone = groupCone;
                tile.first = (zl_u32)band.lists.size();
                for (size_t i = 0; i < band.picks.size(); ++i) {
                    const CellPoint& p = source[band.picks[i]];
                    // Within the pixel reach's radius plus distance times spread of the tile's middle
                    // line, or, for crosses, in the part next to the camera the pixels keep.
                    if (!cellReaches(p.reach, cone.unit, cone.spread, cross)) continue;
                    if (band.pickCells[i] == kNoCell) band.pickCells[i] = candidateOf(p, band);
                    band.lists.push_back(band.pickCells[i]);
                }
                tile.count = (zl_u32)band.lists.size() - tile.first;
                tile.kind = tile.count > 0 ? CellTileList : CellTileEmpty;
            }
        }
    } catch (...) {
        // Out of memory: every tile of the band walks on its own.
        band.cells.clear();
        band.reach.clear();
        band.lists.clear();
        band.blockRow = -1;
        for (CellTile& tile : band.tiles) tile = CellTile{CellTileWalk, 0u, 0u};
    }
}

namespace {
size_t cellRoundsBytes(const CellRounds& r) {
    return r.points.capacity() * sizeof(CellPoint) + r.cells.capacity() * sizeof(CellCandidate) +
           r.reach.capacity() * sizeof(CellReach) + r.list.capacity() * sizeof(zl_u32) +
           r.rays.capacity() * sizeof(PixelRay) + r.hits.capacity() * sizeof(HitList) +
           r.pixels.capacity() * sizeof(RoundPixel);
}
}  // namespace

size_t cellBandBytes(const CellBand& band) {
    return band.tiles.capacity() * sizeof(CellTile) + band.cells.capacity() * sizeof(CellCandidate) +
           band.reach.capacity() * sizeof(CellReach) + band.lists.capacity() * sizeof(zl_u32) +
           band.edges.capacity() * sizeof(CellEdgeRay) +
           (band.points.capacity() + band.blockPoints.capacity()) * sizeof(CellPoint) +
           band.blockGroups.capacity() * sizeof(CellBlockGroup) +
           (band.picks.capacity() + band.pickCells.capacity()) * sizeof(zl_u32) +
           band.shaded.capacity() * sizeof(ShadedPixel) + cellRoundsBytes(band.rounds);
}
