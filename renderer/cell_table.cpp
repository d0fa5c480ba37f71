#include "renderer/cell_table.h"

#include <cmath>

#include "renderer/shade/shade_pixel.h"

namespace {
// At most 2^17 places: the elements of the densest default-sized settings several times over (about
// 25,000 cells reach a frame of Spacing 100), in 9 MB. Places stay zero pages until a cell is written.
constexpr size_t kMinPlaces = size_t(1) << 10;
constexpr size_t kMaxPlaces = size_t(1) << 17;

// Twice the cells of the view's pyramid out to the extended depth, from which the rays take their
// cells, in places; sparse frames so touch few pages.
size_t placesFor(const ShadeContext& ctx) {
    PixelRay frame;
    makeFrameRayValues(ctx, frame);
    const double t = ctx.tanHalfFov, ext = frame.extDepth, sp = ctx.spacing;
    const double volume = 4.0 / 3.0 * t * t * std::fabs((double)ctx.aspect) * ext * ext * ext *
                          std::fabs((double)ctx.invScaleX * ctx.invScaleY * ctx.invScaleZ);
    const double cells = 2.0 * volume / (sp * sp * sp);
    size_t places = kMinPlaces;
    while (places < kMaxPlaces && !((double)places >= cells)) places *= 2;
    return places;
}
}  // namespace

void makeCellTable(const ShadeContext& ctx, CellTable& table) {
    const size_t places = placesFor(ctx);
    table.slots.reset(static_cast<CellTableSlot*>(std::calloc(places, sizeof(CellTableSlot))));
    table.mask = table.slots ? places - 1 : 0;
}

size_t cellTableBytes(const CellTable& table) {
    return table.slots ? (table.mask + 1) * sizeof(CellTableSlot) : 0;
}
