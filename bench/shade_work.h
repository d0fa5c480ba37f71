// The work the shader does for one frame, counted by a separately compiled copy of the shading core.
#pragma once

#include "renderer/shade/records.h"

struct ShadeWork {
    long long pixels;
    long long cells;     // lattice cells examined (Dots, Cross, Cube)
    long long lines;     // lines examined (Lines, Grid)
    long long hitCells;  // cells or lines whose element recorded at least one hit
    long long hits;      // hits recorded
};

enum ShadeWorkTraversal { ShadeWorkCulled, ShadeWorkPruned, ShadeWorkReference };

// Shades every pixel of the frame once, in parallel, with the counting copy of the core, through the
// given traversal; the pixels themselves are thrown away.
ShadeWork countShadeWork(const ShadeContext& context, ShadeWorkTraversal traversal);
