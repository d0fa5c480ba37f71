// The candidate cells of Dots, Cross and Cube for the tiles of one band of rows: for each tile, every
// cell whose element could record a hit for a ray through any of its pixels, found once for the tile.
// A band is built by the thread that shades it and read only by that thread.
#pragma once

#include <cstddef>
#include <vector>

#include "renderer/shade/cell_candidates.h"
#include "renderer/shade/records.h"

// Tiles are ZL_CULL_TILE_W pixels wide and ZL_CULL_TILE_H rows high; a band is one row of tiles. The
// cells of ZL_CULL_GROUP neighbouring tiles are found together, then sorted out to each tile.
#define ZL_CULL_TILE_W 4
#define ZL_CULL_TILE_H 4
#define ZL_CULL_GROUP 16

enum CellTileKind : zl_i32 {
    CellTileEmpty = 0,  // no cell can record a hit for any pixel: every pixel is transparent
    CellTileList = 1,   // the pixels test the tile's candidates
    CellTileWalk = 2,   // too much or too odd to list: every pixel walks its own reach
};

struct CellTile {
    zl_i32 kind;
    zl_u32 first;  // the tile's candidates are cells[lists[first .. first + count - 1]]
    zl_u32 count;
};

// Scratch of a band's build: the rays through the tiles' corners, and the geometry of a group's cells.
struct CellEdgeRay {
    double world[3];  // unit world direction
    double unit[3];   // its image in pattern space, made unit length
};

struct CellPoint {
    zl_i32 k[3];    // relative cell indices
    zl_u32 hash;
    double u[3];    // the unjittered cell centre relative to the camera
    double length;  // |u|
    double radius;  // the pixel reach's radius at that distance
    bool slab;      // within a cross bar's slab of the camera
    zl_i64 cell;    // its candidate in cells once decided; below 0 undecided or hidden
};

struct CellBand {
    std::vector<CellTile> tiles;  // one per tile of the band, left to right
    std::vector<CellCandidate> cells;
    std::vector<zl_u32> lists;    // the tiles' candidates, each tile's in the walk's order
    std::vector<CellEdgeRay> edges;
    std::vector<CellPoint> points;
};

// Builds the tiles of the band whose first row is y0 (a multiple of ZL_CULL_TILE_H) for a Dots, Cross or
// Cube frame. Never throws: a band that cannot get its memory has every tile walk on its own.
void buildCellBand(const ShadeContext& ctx, zl_i32 y0, CellBand& band);

// The bytes a band holds now.
size_t cellBandBytes(const CellBand& band);
