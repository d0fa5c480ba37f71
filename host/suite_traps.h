// Traps: what the simulated host puts in every slot of a table it hands out (suite, callback table,
// basic suite) that the plug-in has no business calling. A real host has a function in each of
// these slots; ours record that they were called, by table and slot, and answer an error, so a call
// through a wrong slot shows as a trap hit instead of landing in a neighbouring function.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "A.h"

namespace simhost {

enum class TrapTable {
    BasicSuite,
    InteractCallbacks,
    UtilCallbacks,
    AnsiSuite,
    WorldSuite,
    UtilitySuite,
    PFInterfaceSuite,
    LayerSuite,
    StreamSuite,
    CompSuite,
    ItemSuite,
    Count
};

using TrapFn = A_Err (*)();

// What every trap answers: the callback is not one the plug-in may call.
constexpr A_Err kTrapError = 515;  // PF_Err_INVALID_CALLBACK

// Writes the traps of table `which` into every pointer-sized slot of the bytes at table.
void fillWithTraps(void* table, size_t bytes, TrapTable which);

// A table of type Table whose every slot is a trap; the host then sets the slots it serves.
template <typename Table>
Table trappedTable(TrapTable which) {
    Table t;
    fillWithTraps(&t, sizeof t, which);
    return t;
}

// The trap that stands in slot `slot` of table `which`.
TrapFn trapFunction(TrapTable which, size_t slot);

// The function in slot `slot` of a table (slot = byte offset / pointer size).
TrapFn slotAt(const void* table, size_t slot);

// Every trap called since the last clear, in order: "<table> slot <n>". Process-wide, since a
// trap has no way to know which host handed it out; a new host clears it.
std::vector<std::string> trapHits();
void clearTrapHits();

}  // namespace simhost
