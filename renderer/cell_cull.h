// The candidate cells of Dots, Cross and Cube for the tiles of one band of rows: for each tile, every
// cell whose element could record a hit for a ray through any of its pixels, found once for the tile.
// A band is built by the thread that shades it and read only by that thread.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "renderer/cell_table.h"
#include "renderer/shade/cell_candidates.h"
#include "renderer/shade/hit_list.h"
#include "renderer/shade/records.h"

// Tiles are ZL_CULL_TILE_W pixels wide and ZL_CULL_TILE_H rows high; a band is one row of tiles. The
// cells of ZL_CULL_GROUP neighbouring tiles are found together, then sorted out to each tile.
#define ZL_CULL_TILE_W 8
#define ZL_CULL_TILE_H 4
#define ZL_CULL_GROUP 8
// The cells of a group's tiles are collected once for ZL_CULL_BLOCK bands, which one thread builds in
// turn, then sorted out to each band's part of the group: an element near the camera reaches many bands.
#define ZL_CULL_BLOCK 8

enum CellTileKind : zl_i32 {
    CellTileEmpty = 0,  // no cell can record a hit for any pixel: every pixel is transparent
    CellTileList = 1,   // the pixels test the tile's candidates
    CellTileWalk = 2,   // bounds that cannot be trusted: every pixel walks its own reach
    CellTileShaded = 3, // more than a band may hold: shaded in rounds while the band was built
};

// A group (and a block's groups together) collects at most this many shown elements at once, and a
// band holds at most this many candidates: a group beyond them (a guard far above the usual, elements
// far larger than their spacing) has its tiles shaded in rounds, each round's elements after those of
// the rounds before. So a thread's culling stays within about 6 MB whatever the frame.
constexpr size_t kMaxGroupCells = 8192;
constexpr size_t kMaxBandCells = 16384;

struct CellTile {
    zl_i32 kind;
    zl_u32 first;  // the tile's candidates are cells[lists[first .. first + count - 1]]; shaded tiles:
                   // their pixels are shaded[first ..], row by row, ZL_CULL_TILE_W to a row
    zl_u32 count;
};

// Scratch of a band's build: the rays through the tiles' corners, and the geometry of a group's cells.
struct CellEdgeRay {
    double world[3];  // world direction (not unit length)
    double unit[3];   // its image in pattern space, made unit length
    bool ok;          // false when the ray has no direction
};

// Where a cell lies for the rays of the frame: a pixel's reach keeps it when it lies within radius of
// the pixel's line, or, for a cross that can be met through the part of the ray next to the camera, no
// farther than ahead along the pixel's direction.
struct CellReach {
    float u[3];       // the cell's centre relative to the camera: unjittered, or the element's own
    float length;     // |u|
    float radius;     // the pixel reach's radius at that distance
    float ahead;
    float margin;     // allowance for rounding
    bool nearCamera;  // a cross whose bar the camera's position along it lies on
    bool always;      // values too far out to be judged: every ray keeps the cell
};

// True when a ray of unit pattern direction within spread of d can keep the cell.
inline bool cellReaches(const CellReach& p, const double* d, double spread, bool cross) {
    if (p.always) return true;
    const double u[3] = {p.u[0], p.u[1], p.u[2]};
    const double along = u[0] * d[0] + u[1] * d[1] + u[2] * d[2];
    const double c[3] = {u[1] * d[2] - u[2] * d[1], u[2] * d[0] - u[0] * d[2], u[0] * d[1] - u[1] * d[0]};
    const double distSq = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
    const double moved = (double)p.length * spread * 1.001;
    const double margin = (double)p.margin + 1e-6 * (double)p.length;
    const double reach = ((double)p.radius + moved) * (1.0 + 1e-5) + margin;
    if (distSq <= reach * reach) return true;
    if (!cross || !p.nearCamera) return false;
    return along <= (double)p.ahead + moved + margin;
}

// A cell of a group's reach whose element is shown and can record a hit for some ray of the group.
struct CellPoint {
    zl_i32 k[3];  // relative cell indices
    CellReach reach;
    zl_u32 cell;  // its place in cells once a tile keeps it, else ~0
    LatticeElement e;
};

// The shown elements one group collected for a block of bands: blockPoints[first .. first + count - 1]
// when kind is CellTileList; CellTileEmpty when none; CellTileWalk when each band collects its own.
struct CellBlockGroup {
    zl_i32 kind;
    zl_u32 first;
    zl_u32 count;
};

// A pixel taking part in rounds: its place, ray, hit list, own box and guard, and its count of hits
// before the rounds.
struct RoundPixel {
    zl_i32 x, y;
    const PixelRay* ray;
    HitList* hits;
    LatticeBox box;
    bool live;
    zl_i32 start;
};

// Scratch of a tile shaded in rounds.
struct CellRounds {
    std::vector<CellPoint> points;  // one round's shown elements
    std::vector<CellCandidate> cells;
    std::vector<CellReach> reach;
    std::vector<zl_u32> list;
    std::vector<RoundPixel> pixels;
    std::vector<PixelRay> rays;
    std::vector<HitList> hits;
};

// Each thread grows its own band's vectors; a band of its own cache lines keeps the threads from
// sharing any.
struct alignas(64) CellBand {
    PixelRay frame;               // the ray values every pixel shares
    std::vector<CellTile> tiles;  // one per tile of the band, left to right
    std::vector<CellCandidate> cells;
    std::vector<CellReach> reach;  // where each of cells lies
    std::vector<zl_u32> lists;     // the tiles' candidates, each tile's in the walk's order
    std::vector<CellEdgeRay> edges;
    std::vector<CellPoint> points;      // a group's own points, when the block's are not to be had
    std::vector<zl_u32> picks;          // the group's points the band's rays can keep
    std::vector<zl_u32> pickCells;      // and their places in cells, once a tile keeps them
    zl_i32 blockRow = -1;               // first row of the block whose points the band holds, or -1
    std::vector<CellBlockGroup> blockGroups;
    std::vector<CellPoint> blockPoints;
    std::vector<ShadedPixel> shaded;    // the pixels of the tiles shaded in rounds
    CellRounds rounds;
    size_t groupCells = kMaxGroupCells;  // the budgets (tests lower them)
    size_t bandCells = kMaxBandCells;
};

// Turns away, for one pixel's ray, the crosses its reach would not keep: a cross test costs many times
// this one.
struct CellReachKeep {
    const CellReach* reach;
    double dir[3];
    bool all;  // a ray whose direction cannot be made unit keeps every candidate
    bool operator()(zl_u32 index) const { return all || cellReaches(reach[index], dir, 1e-12, true); }
};

inline CellReachKeep cellReachKeep(const CellReach* reach, const PixelRay& ray) {
    CellReachKeep keep;
    keep.reach = reach;
    const double d[3] = {ray.patternDir[0], ray.patternDir[1], ray.patternDir[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    keep.all = !(len > 0.0) || !std::isfinite(len);
    for (int i = 0; i < 3; ++i) keep.dir[i] = keep.all ? 0.0 : d[i] / len;
    return keep;
}

inline CellReachKeep cellReachKeep(const CellBand& band, const PixelRay& ray) {
    return cellReachKeep(band.reach.data(), ray);
}

// Builds the tiles of the band whose first row is y0 (a multiple of ZL_CULL_TILE_H) for a Dots, Cross or
// Cube frame, taking the elements from the frame's table. Never throws: a band that cannot get its
// memory has every tile walk on its own.
void buildCellBand(const ShadeContext& ctx, const CellTable& table, zl_i32 y0, CellBand& band);

// Appends to hits[i] the hits of rays[i], i < count, the ray of pixel (xs[i], ys[i]) of tile t of the band
// whose first row is y0, as its walk records them: the tile's own reach (or, where that reach is too
// loose, the reach of each part of the tile) is collected in rounds of at most budget shown elements,
// and each pixel takes each round's in the walk's order. Answers false when a pixel's bounds cannot be
// trusted.
bool collectTileRounds(const ShadeContext& ctx, const CellTable& table, zl_i32 y0, size_t t, size_t budget,
                       const zl_i32* xs, const zl_i32* ys, const PixelRay* rays, HitList* const* hits,
                       int count, CellRounds& scratch);

// The bytes a band holds now.
size_t cellBandBytes(const CellBand& band);
