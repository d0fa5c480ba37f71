// The elements of a Dots, Cross or Cube frame, each decided once for the whole frame. Every ray starts
// at the camera, so a cell's element (visibility, jitter, size, turn, fade) is the same for every pixel,
// yet a cell near the camera lies in the reach of hundreds of bands. The bands of all threads share one
// table: the first thread that asks for a cell claims its place, decides the element and publishes it;
// the others read it. Nothing waits: a thread that finds a place still being decided, or no place at
// all (the table is full or the indices are too far out to be keyed), decides the element on its own,
// which gives the same element.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "renderer/shade/lattice_walk.h"

struct CellTableSlot {
    // 0: empty. Otherwise the cell's key shifted left by two, with the low bits saying whether its
    // element is being decided, hidden or shown.
    std::atomic<std::uint64_t> word;
    LatticeElement e;  // the shown element, written once before the word says so
};

struct CellTableFree {
    void operator()(CellTableSlot* slots) const { std::free(slots); }
};

struct CellTable {
    size_t mask = 0;  // places - 1
    std::unique_ptr<CellTableSlot, CellTableFree> slots;  // none: every asker decides on its own
};

// The table of one frame, its places fixed by the cells the frame's view can hold, within a bound;
// without its memory the frame has none.
void makeCellTable(const ShadeContext& ctx, CellTable& table);

// The bytes the table holds.
size_t cellTableBytes(const CellTable& table);

constexpr std::uint64_t kCellSlotDeciding = 1, kCellSlotHidden = 2, kCellSlotShown = 3;

// Relative indices within +-2^19 fit 20 bits each; the key is never 0.
constexpr zl_i32 kCellKeyRange = (1 << 19) - 1;

// The element of relative cell k with the given cell hash, the walk's own decision, through the frame's
// table: answers false when it is hidden, beyond the depth limit or wholly faded; else e points at it
// (in the table, or in local).
inline bool frameElement(const CellTable& table, const ShadeContext& ctx, const PixelRay& frame,
                         const zl_i32* k, zl_u32 hash, LatticeElement& local, const LatticeElement*& e) {
    e = &local;
    CellTableSlot* const slots = table.slots.get();
    bool keyed = slots != nullptr;
    for (int i = 0; i < 3 && keyed; ++i) keyed = k[i] >= -kCellKeyRange && k[i] <= kCellKeyRange;
    if (!keyed) return latticeElement(ctx, frame, k[0], k[1], k[2], hash, local);
    const std::uint64_t key = (std::uint64_t)(k[0] + kCellKeyRange + 1) | (std::uint64_t)(k[1] + kCellKeyRange + 1) << 20 |
                       (std::uint64_t)(k[2] + kCellKeyRange + 1) << 40;
    // The walk visits a column's cells in turn: they take neighbouring places.
    const std::uint64_t column = key & ((std::uint64_t(1) << 40) - 1);
    size_t place = (size_t)(((column * 0x9E3779B97F4A7C15ull) >> 24) + (std::uint64_t)k[2]) & table.mask;
    // A few places past the first: a table that full decides the rest on its own.
    for (int probe = 0; probe < 8; ++probe, place = (place + 1) & table.mask) {
        CellTableSlot& slot = slots[place];
        std::uint64_t word = slot.word.load(std::memory_order_acquire);
        if (word == 0) {
            if (slot.word.compare_exchange_strong(word, key << 2 | kCellSlotDeciding,
                                                  std::memory_order_acquire)) {
                const bool shown = latticeElement(ctx, frame, k[0], k[1], k[2], hash, slot.e);
                slot.word.store(key << 2 | (shown ? kCellSlotShown : kCellSlotHidden),
                                std::memory_order_release);
                e = &slot.e;
                return shown;
            }
            // Another thread took the place first: word now holds its key.
        }
        if (word >> 2 != key) continue;
        const std::uint64_t state = word & 3u;
        if (state == kCellSlotDeciding) break;
        e = &slot.e;
        return state == kCellSlotShown;
    }
    return latticeElement(ctx, frame, k[0], k[1], k[2], hash, local);
}
