// The lines of a Lines or Grid frame, culled once per screen tile. Every ray of a frame starts at the
// camera, so every line's anchor, shift, radius, tilt and spin is the same for all pixels; only the
// ray's direction changes, smoothly over the screen. Before the rows the frame forms each line once,
// with the bounds of the rays that can reach it (LineFrame); then the thread that takes a band of rows
// lists, for each tile of the band, the lines that could record a hit for any ray of the tile
// (LineBand). A pixel traces only its tile's lists (traceAxisLinesCulled) and records the hits of its
// whole ranges.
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
    bool far;           // beyond the reach of the depth limit
    double reach;       // the largest distance between the lines of a hit, with the tracer's rounding
    double reachBack;   // the same for hits with the closest approach behind the origin or in the tube
    double inner;       // a ray nearer the axis surely enters the tube (0: the origin may lie in it)
    double rad;         // the tube's radius
    double fixed;       // the tracer's rounding of the distance between the lines, at most
    double away[3];     // u = L x N: d . u >= 0 where the closest approach lies behind the origin
    double awayLen;     // |u|
    double awayPerDir;  // the tracer's rounding of that sign, per unit of |d|
    double allowed;     // the band |d . N| <= allowed that holds every ray of the frame that reaches it
    zl_i32 rowFirst, rowLast;  // the bands of rows that band can cross
};

// The pixel directions of the frame: the direction through pixel centre (px, py), unnormalised, is
// base + px perX + py perY.
struct FrameDirections {
    double base[3], perX[3], perY[3];
};

// The frame's lines, formed before the rows and only read while they are shaded; the bands' lists name
// them by their place in `lines`.
struct LineFrame {
    bool usable = false;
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
    std::vector<CulledLine> lines;       // the visible lines some band can reach, axis after axis
    std::vector<LineGeometry> geometry;  // and their bounds
    zl_u32 axisEnd[3] = {0, 0, 0};       // lines of axis k: lines[axis k - 1's end .. axisEnd[k])
};

// Forms the frame's lines for tiles of tileW x tileH pixels (bands tileH rows high; the last column
// and band of tiles may be narrower). Answers false, leaving `out` unusable, when lists cannot help:
// not a Lines or Grid frame, a camera or lattice whose bounds cannot be trusted, or more lines than
// the memory budget holds; the pixels then trace the per-pixel way.
bool buildLineFrame(const ShadeContext& ctx, int tileW, int tileH, LineFrame& out);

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
    std::vector<zl_u32> entries;            // scratch: (list, line) of every listing, line by line
    std::vector<zl_u32> cursor;             // scratch: per list
};

// Lists the tiles of band `band` (rows band * tileH ..) of a usable frame. Never throws: a band that
// cannot get its memory has every tile trace on its own.
void buildLineBand(const LineFrame& frame, zl_i32 band, LineBand& out);

// The bytes the frame's lines and a band hold now.
size_t lineFrameBytes(const LineFrame& frame);
size_t lineBandBytes(const LineBand& band);

// The bit of pixel (x, y) of the band in the masks of its tile.
ZL_INLINE zl_u32 linePixelBit(const LineBand& band, zl_i32 x, zl_i32 y) {
    if (!band.pixelMasks) return 1u;
    return 1u << ((zl_u32)(y - band.y0) * (zl_u32)band.tileW + (zl_u32)(x % band.tileW));
}

// The hits of pixel (x, y) of a listing tile (its ray whole, its list's count 0 on entry), axis by
// axis. Inline, so that a counting copy of the shading core counts the lines it examines.
ZL_INLINE void collectTileLineHits(const ShadeContext& ctx, const LineFrame& frame, const LineBand& band,
                                   const LineTile& tile, zl_u32 pixel, const PixelRay& ray, HitList& hits) {
    TraceContext tc;
    tc.ctx = &ctx;
    tc.ray = &ray;
    tc.hits = &hits;
    const zl_u32 axes = ctx.patternType == PatternGrid ? 3u : 1u;
    for (zl_u32 axis = 0; axis < axes; ++axis) {
        traceAxisLinesCulled(tc, axis, frame.axisValues[axis], frame.lines.data(),
                             band.candidates.data() + tile.first[axis], tile.count[axis], pixel,
                             (tile.inRange >> axis & 1u) != 0u);
    }
}
