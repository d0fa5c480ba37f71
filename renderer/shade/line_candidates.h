// The lines a tile of the frame hands to its pixels: every line that could record a hit for some ray of
// the tile, formed once for the frame, in the tracer's order, with the pixels it may reach.
#pragma once

#include "line_tracer.h"
#include "portable.h"

// A line formed for the frame: what it is, and where it lies from the ray origin every pixel shares.
struct CulledLine {
    LineShape shape;
    LineOffset offset;
};

// One line of a tile's list, and the pixels of the tile (a bit each, row after row) whose rays may
// reach it; a tile of more than 32 pixels marks them all.
struct LineCandidate {
    zl_u32 line;  // the line's place among the frame's formed lines
    zl_u32 pixels;
};
