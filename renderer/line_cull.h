// The lines of a Lines or Grid frame, culled once per screen tile. Every ray of a frame starts at the
// camera, so every line's anchor, shift, radius, tilt and spin is the same for all pixels; only the
// ray's direction changes, smoothly over the screen. Before the rows the frame forms each line once,
// with the bounds of the rays that can reach it (LineFrame); then the thread that takes a band of rows
// lists, for each tile of the band, the lines that could record a hit for any ray of the tile
// (LineBand). The pixels of a tile row trace only their tile's lists, together (LineRun), and record
// the hits of their whole ranges.
#pragma once

#include <cstddef>
#include <vector>

#include "renderer/shade/hit_list.h"
#include "renderer/shade/line_candidates.h"
#include "renderer/shade/records.h"

// One line as the cull sees it, in double precision: what a tile's test of the line needs.
struct LineGeometry {
    double dir[3];      // L
    double dirSq;       // |L|^2
    double normal[3];   // N = w x L, w = O - P (O the ray origin, P the line's anchor)
    double normalLen;   // |N|, the line's distance from the ray origin times |L|
    double turn;        // |N| times the relative turn of d x L, per unit of |d| / |d x L|
    bool beyondDepth;   // beyond the reach of the depth limit
    double reach;       // the largest distance between the lines of a hit, with the tracer's rounding
    double reachBack;   // the same for hits with the closest approach behind the origin or in the tube
    double inner;       // a ray nearer the axis surely enters the tube (0: the origin may lie in it)
    double rad;         // the tube's radius
    double fixed;       // the tracer's rounding of the distance between the lines, at most
    double away[3];     // u = L x N: d . u >= 0 where the closest approach lies behind the origin
    double awayLen;     // |u|
    double awayPerDir;  // the tracer's rounding of that sign, per unit of |d|
    double allowed;     // the band |d . N| <= allowed that holds every ray of the frame that reaches it
    double f0, fx, fy;  // d . N = f0 + fx px + fy py for the direction through (px, py); perFx = 1 / fx
    double perFx;
    // The columns that band reaches in row py lie within spanHalf of its centre, -(f0 + fy py) perFx
    // (all of them where spanHalf is infinite: a band along the rows).
    double spanHalf;
    zl_i32 rowFirst, rowLast;  // the bands of rows that band can cross
};

// The pixel directions of the frame: the direction through pixel centre (px, py), unnormalised, is
// base + px perX + py perY.
struct FrameDirections {
    double base[3], perX[3], perY[3];
};

#define ZL_LINE_GROUPS 8

// A rectangle of the frame's tiles: the bands bandFirst .. bandLast and the tile columns colFirst ..
// colLast.
struct LineWindow {
    zl_i32 bandFirst = 0, bandLast = -1, colFirst = 0, colLast = -1;
};

// What the culling of a frame may hold: the lines of a window (a frame whose lines do not fit is formed
// window by window), and the listings of a band's tiles (a band whose listings do not fit is listed
// a run of its tiles at a time).
struct LineBudget {
    size_t frameBytes = 32u << 20;
    size_t bandListings = 128u << 10;
};

// The frame's lines, formed before the rows and only read while they are shaded; the bands' lists name
// them by their place in `lines`. They are the lines some tile of `window` can reach.
struct LineFrame {
    bool usable = false;
    bool overBudget = false;             // not formed because the window's lines exceed the budget
    LineWindow window{};
    size_t bandListings = 0;             // a band lists at most this many (tile, line) pairs at a time
    const ShadeContext* ctx = nullptr;
    zl_i32 tileW = 0, tileH = 0;
    zl_i32 tilesX = 0, bands = 0;
    zl_u32 axes = 0;                     // 1 for Lines, 3 for Grid
    PixelRay ray{};                      // the ray values every pixel shares
    LineAxis axisValues[3]{};            // and those of each axis
    FrameDirections directions{};        // in pattern space
    FrameDirections world{};             // in world space
    double camZ[3] = {0.0, 0.0, 0.0};    // the view axis, unit length
    double rowNorm[3] = {0.0, 0.0, 0.0}; // of each row of the world-to-pattern matrix
    double slip = 0.0;                   // how far a pixel's computed direction may lie from its exact one
    double tileSpread = 0.0;             // how far the pattern directions of a tile lie from its corners'
    double footPerDistance = 0.0;        // the footprint of a hit per unit of its distance
    double footMax = 0.0;                // and of the farthest hit
    double alongMax = 0.0;               // the farthest distance of a hit along a pixel's unit ray
    double cosPad = 0.0;                 // the rounding of a pixel's view-axis cosine, at most
    double camZLen = 0.0;                // the length of the camera's view axis
    bool uncropped = false;              // no hit can come near a crop bound: every crop weight is 1
    std::vector<CulledLine> lines;       // the visible lines some band can reach, axis after axis
    std::vector<LineGeometry> geometry;  // and their bounds
    zl_u32 axisEnd[3] = {0, 0, 0};       // lines of axis k: lines[axis k - 1's end .. axisEnd[k])
    // The window's bands in groups of groupBands, at most ZL_LINE_GROUPS of them, from its first band:
    // group k's lines (those whose bands of rows meet it) are groupLines[groupStart[k] ..
    // groupStart[k + 1]), in order. A band visits only its group's lines.
    zl_i32 groupBands = 1;
    std::vector<zl_u32> groupStart;
    std::vector<zl_u32> groupLines;
};

// Forms the frame's lines for tiles of tileW x tileH pixels (bands tileH rows high; the last column
// and band of tiles may be narrower), within the default budget. Answers false, leaving `out`
// unusable, when lists cannot help: not a Lines or Grid frame, a camera or lattice whose bounds cannot
// be trusted, index ranges of more lines than can be looked at (the pixels then trace the per-pixel
// way), or more lines than the budget holds (overBudget: the frame is formed window by window).
bool buildLineFrame(const ShadeContext& ctx, int tileW, int tileH, LineFrame& out);

// The same for the lines some tile of the window can reach (the frame's tiles as above), within the
// budget. Answers false with out.overBudget set when only the budget stands in the way: a smaller
// window may fit.
bool buildLineFrame(const ShadeContext& ctx, int tileW, int tileH, const LineWindow& window,
                    const LineBudget& budget, LineFrame& out);

// The window of every tile of a frame of tileW x tileH tiles.
LineWindow wholeLineWindow(const ShadeContext& ctx, int tileW, int tileH);

enum LineTileKind : zl_i32 {
    LineTileList = 1,  // the pixels trace the tile's lists
    LineTileWalk = 2,  // the band could not be listed: every pixel traces its own reach
};

struct LineTile {
    zl_i32 kind;
    zl_u32 pixels;    // the pixels some listed line may reach: the others are transparent
    zl_u32 inRange;   // bit k: the lines of axis k lie in the ranges of every pixel, whose guard passes
    zl_u32 first[3];  // the tile's lines of axis k are candidates[first[k] .. first[k] + count[k])
    zl_u32 count[3];
};

// The hit list of one pixel of a run of pixels traced together. A list's five arrays lie 2 KB apart,
// and lists of their plain size would put the same hit of every pixel of the run into the same two
// sets of the first-level cache; padded to whole cache lines, the lists of a run fall into sets of
// their own.
struct alignas(64) RunHitList {
    HitList hits;
};

// One band of rows, built by the thread that shades it into its own scratch and read only by it; the
// vectors keep their memory from band to band.
struct alignas(64) LineBand {
    zl_i32 tileW = 1, tileH = 1, y0 = 0;
    bool pixelMasks = false;                // false: tiles of more than 32 pixels, masks all set
    std::vector<LineTile> tiles;            // left to right
    std::vector<LineCandidate> candidates;  // the tiles' lists, each in the tracer's order
    std::vector<double> corners;            // scratch: the rays through the tiles' corners
    std::vector<zl_i32> ranges;             // scratch: per axis and tile, the index ranges of its pixels
    std::vector<double> lengths;            // scratch: per tile, bounds of the length of a world direction
    std::vector<double> dirMax;             // scratch: per tile, the largest |d| of its pattern directions
    std::vector<unsigned char> inRange;     // scratch: per axis and tile, whether every line lies in them
    std::vector<unsigned char> guarded;     // scratch: per axis and tile, whether every pixel's guard stops it
    std::vector<zl_u32> entries;            // scratch: (list, line) of every listing, line by line
    std::vector<zl_u32> cursor;             // scratch: per list
    std::vector<RunHitList> runHits;        // scratch: the hit lists of a run of pixels (LineRun)
};

// Lists the tiles of band `band` (rows band * tileH ..) of a usable frame that lie in its window. Never
// throws: a band that cannot get its memory, or whose listings exceed the frame's bandListings, has
// every tile trace on its own.
void buildLineBand(const LineFrame& frame, zl_i32 band, LineBand& out);

// The same for the tile columns colFirst .. colLast of the band alone (the others trace on their own).
// Answers false when their listings exceed the frame's bandListings: fewer columns may fit.
bool buildLineBand(const LineFrame& frame, zl_i32 band, zl_i32 colFirst, zl_i32 colLast, LineBand& out);

// The bytes the frame's lines and a band hold now.
size_t lineFrameBytes(const LineFrame& frame);
size_t lineBandBytes(const LineBand& band);

// The place of pixel (x, y) of the band among the pixels of its tile, row after row, and its bit in the
// tile's masks (all pixels share bit 0 where the tiles hold more than 32).
ZL_INLINE zl_u32 linePixelPlace(const LineBand& band, zl_i32 x, zl_i32 y) {
    if (!band.pixelMasks) return 0u;
    return (zl_u32)(y - band.y0) * (zl_u32)band.tileW + (zl_u32)(x % band.tileW);
}

ZL_INLINE zl_u32 linePixelBit(const LineBand& band, zl_i32 x, zl_i32 y) { return 1u << linePixelPlace(band, x, y); }

// Up to eight neighbouring pixels of one row of a listing tile, traced together: each line of the
// tile's lists is tested against all their rays at once (the compiler runs the test for the eight rays
// in vector registers), and each pixel records its hits in its own list. A pixel traces the lines of
// its tile's lists that name it, that lie in its own index ranges, in the tracer's order: the lines it
// leaves out could not have recorded anything, so its hits, their order, the guard and the 512 cap are
// those of its whole ranges.
#define ZL_LINE_RUN 8

struct LineRun {
    zl_i32 count = 0;     // pixels in the run, at most ZL_LINE_RUN
    zl_u32 first = 0;     // the first pixel's bit in the tile's masks (its place, row after row)
    zl_u32 live = 0;      // bit k: pixel k has a ray and some listed line may reach it
    PixelRay rays[ZL_LINE_RUN];
    RunHitList* lists = nullptr;  // the pixels' lists, appended to

    HitList& hits(zl_i32 k) const { return lists[k].hits; }
};

// The lowest set bit of a non-zero v.
ZL_INLINE zl_i32 lowestBit(zl_u32 v) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctz(v);
#else
    zl_i32 k = 0;
    for (; (v & 1u) == 0u; v >>= 1) ++k;
    return k;
#endif
}

// The run's pixels (bit k for pixel k) that a line's mask of the tile's pixels names.
ZL_INLINE zl_u32 runPixels(const LineBand& band, const LineRun& run, zl_u32 tilePixels) {
    const zl_u32 all = (1u << (zl_u32)run.count) - 1u;
    return band.pixelMasks ? (tilePixels >> run.first) & all : all;
}

// The run's pixels' values for the lines of one axis, one lane each. Lanes of pixels that do not trace
// the axis repeat another's values, so that every lane computes on numbers.
struct LineRunAxis {
    zl_u32 tracing = 0;  // bit k: pixel k traces the axis and has not passed its last line
    float across[3][ZL_LINE_RUN];
    float acrossSq[ZL_LINE_RUN];
    float dir[3][ZL_LINE_RUN];
    float cosToAxis[ZL_LINE_RUN];
    zl_i32 lo1[ZL_LINE_RUN], hi1[ZL_LINE_RUN], lo2[ZL_LINE_RUN], hi2[ZL_LINE_RUN];
};

// Sets up the axis for each live pixel of the run that some listed line names: its index ranges and
// guard, unless the tile has shown (inRange) that every listed line lies in the ranges of all its
// pixels and that their guard lets the axis through. Answers the first list entry any pixel traces.
ZL_INLINE zl_u32 setUpRunAxis(const ShadeContext& ctx, const LineFrame& frame, const LineBand& band, zl_u32 axis,
                              const LineCandidate* list, zl_u32 count, bool inRange, const LineRun& run,
                              LineRunAxis& out) {
    out.tracing = 0u;
    zl_u32 from = count;
    zl_i32 model = -1;
    for (zl_i32 k = 0; k < run.count; ++k) {
        if ((run.live >> k & 1u) == 0u) continue;
        const PixelRay& ray = run.rays[k];
        const zl_u32 bit = 1u << (zl_u32)k;
        zl_u32 first = 0u;
        while (first < count && (runPixels(band, run, list[first].pixels) & bit) == 0u) ++first;
        if (first == count) continue;
        AxisLines L;
        if (inRange ? !setUpAxisRay(ray, axis, frame.axisValues[axis], L)
                    : !setUpAxisLinesFor(ctx, ray, axis, frame.axisValues[axis], L)) {
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            out.across[i][k] = L.across[i];
            out.dir[i][k] = L.dir[i];
        }
        out.acrossSq[k] = L.acrossSq;
        out.cosToAxis[k] = ray.cosToAxis;
        out.lo1[k] = inRange ? 0 : L.lo1;
        out.hi1[k] = inRange ? 0 : L.lo1 + (L.count1 - 1);
        out.lo2[k] = inRange ? 0 : L.lo2;
        out.hi2[k] = inRange ? 0 : L.lo2 + (L.count2 - 1);
        out.tracing |= bit;
        if (model < 0) model = k;
        if (first < from) from = first;
    }
    for (zl_i32 k = 0; k < ZL_LINE_RUN && model >= 0; ++k) {
        if ((out.tracing >> k & 1u) != 0u) continue;
        for (int i = 0; i < 3; ++i) {
            out.across[i][k] = out.across[i][model];
            out.dir[i][k] = out.dir[i][model];
        }
        out.acrossSq[k] = out.acrossSq[model];
        out.cosToAxis[k] = out.cosToAxis[model];
    }
    return from;
}

// What the tube tests of one line found for the lanes of a run.
struct LineRunHits {
    float t[ZL_LINE_RUN], coverage[ZL_LINE_RUN], fade[ZL_LINE_RUN];
    zl_i32 hit[ZL_LINE_RUN];
};

// The tube test of one line for the lanes from .. to - 1 of a run.
template <zl_i32 from, zl_i32 to>
ZL_ALWAYS_INLINE void testRunLanes(const LineTubeRays& r, const LineRunAxis& a, bool tilted, const CulledLine& line,
                            LineRunHits& out) {
    const float e0 = line.offset.e[0], e1 = line.offset.e[1], e2 = line.offset.e[2];
    const float rad = line.shape.rad, C = line.offset.C;
    if (tilted) {
        const float d0 = line.shape.dir[0], d1 = line.shape.dir[1], d2 = line.shape.dir[2];
        for (zl_i32 k = from; k < to; ++k) {
            // across = D x d, as vecCross forms it
            const float x0 = a.dir[1][k] * d2 - a.dir[2][k] * d1;
            const float x1 = a.dir[2][k] * d0 - a.dir[0][k] * d2;
            const float x2 = a.dir[0][k] * d1 - a.dir[1][k] * d0;
            const float A = x0 * x0 + x1 * x1 + x2 * x2;
            const float B = 2.0f * (x0 * e0 + x1 * e1 + x2 * e2);
            const bool hit = traceLineTube(r, a.cosToAxis[k], A, B, rad, C, out.t[k], out.coverage[k], out.fade[k]);
            out.hit[k] = hit && !(A < 1e-12f) ? 1 : 0;  // not when the ray runs along the line
        }
    } else {
        for (zl_i32 k = from; k < to; ++k) {
            const float B = 2.0f * (a.across[0][k] * e0 + a.across[1][k] * e1 + a.across[2][k] * e2);
            const bool hit =
                traceLineTube(r, a.cosToAxis[k], a.acrossSq[k], B, rad, C, out.t[k], out.coverage[k], out.fade[k]);
            out.hit[k] = hit ? 1 : 0;
        }
    }
}

// The tube test of one line for the run's lanes: only the half of the run that holds them all, when
// one does (a half is the width of the vector registers every x86-64 processor has).
ZL_ALWAYS_INLINE void testRunLine(const LineTubeRays& r, const LineRunAxis& a, bool tilted, const CulledLine& line,
                           zl_u32 lanes, LineRunHits& out) {
    constexpr zl_i32 half = ZL_LINE_RUN / 2;
    constexpr zl_u32 low = (1u << half) - 1u;
    if ((lanes & ~low) == 0u) {
        testRunLanes<0, half>(r, a, tilted, line, out);
    } else if ((lanes & low) == 0u) {
        testRunLanes<half, ZL_LINE_RUN>(r, a, tilted, line, out);
    } else {
        testRunLanes<0, ZL_LINE_RUN>(r, a, tilted, line, out);
    }
}

// Appends the hits of the run's pixels from the listed lines of one axis.
ZL_ALWAYS_INLINE void traceRunAxis(const ShadeContext& ctx, const LineFrame& frame, const LineBand& band, zl_u32 axis,
                            const LineCandidate* list, zl_u32 count, bool inRange, LineRun& run) {
    LineRunAxis a;
    const zl_u32 from = setUpRunAxis(ctx, frame, band, axis, list, count, inRange, run, a);
    if (a.tracing == 0u) return;
    LineTubeRays r;
    makeLineTubeRays(ctx, frame.ray, r);
    const bool tilted = frame.axisValues[axis].turn.tilted;
    const CulledLine* lines = frame.lines.data();
    LineRunHits found;
    for (zl_u32 i = from; i < count && a.tracing != 0u; ++i) {
        zl_u32 lanes = runPixels(band, run, list[i].pixels) & a.tracing;
        if (lanes == 0u) continue;
        const CulledLine& line = lines[list[i].line];
        const LineShape& s = line.shape;
        for (zl_u32 rest = lanes; rest != 0u; rest &= rest - 1u) {
            const zl_i32 k = lowestBit(rest);
            const zl_u32 bit = 1u << (zl_u32)k;
            if (!inRange) {
                if (s.a > a.hi1[k]) {  // the list is in order of a: the pixel's lines are done
                    a.tracing &= ~bit;
                    lanes &= ~bit;
                    continue;
                }
                if (s.a < a.lo1[k] || s.b < a.lo2[k] || s.b > a.hi2[k]) {
                    lanes &= ~bit;
                    continue;
                }
            }
            if (run.hits(k).count >= ZL_MAX_HITS) {  // the pixel's list is full
                a.tracing &= ~bit;
                lanes &= ~bit;
            }
        }
        if (lanes == 0u) continue;
        testRunLine(r, a, tilted, line, lanes, found);
        for (; lanes != 0u; lanes &= lanes - 1u) {
            const zl_i32 k = lowestBit(lanes);
            ZL_STAT_LINE();
            if (found.hit[k] == 0) continue;
            HitList& hits = run.hits(k);
            const zl_i32 before = hits.count;
            const float alpha0 = found.coverage[k] * ctx.opacity;
            if (frame.uncropped) {
                recordWeightedHit(ctx, run.rays[k], hits, found.t[k], alpha0, found.fade[k], 1.0f, s.hash, SaltOpacity);
            } else {
                recordHit(ctx, run.rays[k], hits, found.t[k], alpha0, found.fade[k], s.hash, SaltOpacity);
            }
            ZL_STAT_HIT_CELL(hits.count > before);
        }
    }
}

// The hits of the run's pixels from a listing tile, axis by axis. Inline, so that a counting copy of
// the shading core counts the lines it examines.
ZL_ALWAYS_INLINE void collectLineRunHits(const ShadeContext& ctx, const LineFrame& frame, const LineBand& band,
                                  const LineTile& tile, LineRun& run) {
    const zl_u32 axes = ctx.patternType == PatternGrid ? 3u : 1u;
    for (zl_u32 axis = 0; axis < axes; ++axis) {
        traceRunAxis(ctx, frame, band, axis, band.candidates.data() + tile.first[axis], tile.count[axis],
                     (tile.inRange >> axis & 1u) != 0u, run);
    }
}
