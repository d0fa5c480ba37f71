/*
 * Builds at compile time one distinct trap function per table and slot, and writes them into the
 * tables the host hands out. It keeps a process-wide, mutex-guarded list of the traps that were
 * called. allTraps expands the table indices and tableTraps the slot indices, which instantiates
 * trap<Table, Slot> for every pair so that a hit names both. Each table gets kMaxSlots traps.
 */
#include "suite_traps.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "AE_EffectCB.h"

namespace simhost {

namespace {

// The largest table handed out is the utility callbacks.
constexpr size_t kMaxSlots = sizeof(PF_UtilCallbacks) / sizeof(void*);
constexpr size_t kTableCount = static_cast<size_t>(TrapTable::Count);

// Indexed by TrapTable, so the order of the names must follow the enumeration.
const char* const kTableNames[kTableCount] = {
    "basic suite",           "interact callbacks", "utility callbacks",
    "PF ANSI Suite 1",       "PF World Suite 2",   "AEGP Utility Suite 13",
    "AEGP PF Interface Suite 1", "AEGP Layer Suite 15", "AEGP Stream Suite 11",
    "AEGP Comp Suite 26",    "AEGP Item Suite 14"};

std::mutex hitsMutex;
std::vector<std::string>& hits() {
    static std::vector<std::string> list;
    return list;
}

void noteHit(size_t table, size_t slot) {
    std::lock_guard<std::mutex> lock(hitsMutex);
    hits().push_back(std::string(kTableNames[table]) + " slot " + std::to_string(slot));
}

// One function per table and slot, so that a hit names both.
template <size_t Table, size_t Slot>
A_Err trap() {
    // Records the trap's own table and slot, then answers the error whatever arguments the caller
    // passed.
    noteHit(Table, Slot);
    return kTrapError;
}

template <size_t Table, size_t... Slots>
constexpr std::array<TrapFn, kMaxSlots> tableTraps(std::index_sequence<Slots...>) {
    return {{&trap<Table, Slots>...}};
}

template <size_t... Tables>
constexpr std::array<std::array<TrapFn, kMaxSlots>, kTableCount> allTraps(std::index_sequence<Tables...>) {
    return {{tableTraps<Tables>(std::make_index_sequence<kMaxSlots>())...}};
}

constexpr std::array<std::array<TrapFn, kMaxSlots>, kTableCount> kTraps =
    allTraps(std::make_index_sequence<kTableCount>());

}  // namespace

void fillWithTraps(void* table, size_t bytes, TrapTable which) {
    const auto& traps = kTraps[static_cast<size_t>(which)];
    // Any trailing bytes too few for a pointer are left untouched. Example: a 40-byte table on a
    // 64-bit build gets 5 traps. A table with more than kMaxSlots slots aborts rather than read
    // past the row of traps.
    const size_t slots = bytes / sizeof(void*);
    if (slots > traps.size()) std::abort();
    // Each slot is written as raw bytes, because the table's own field types differ from TrapFn.
    for (size_t i = 0; i < slots; ++i)
        std::memcpy(static_cast<char*>(table) + i * sizeof(void*), &traps[i], sizeof(TrapFn));
}

TrapFn trapFunction(TrapTable which, size_t slot) {
    const auto& traps = kTraps[static_cast<size_t>(which)];
    // A slot past kMaxSlots has no trap, and the answer is null.
    return slot < traps.size() ? traps[slot] : nullptr;
}

TrapFn slotAt(const void* table, size_t slot) {
    TrapFn value = nullptr;
    std::memcpy(&value, static_cast<const char*>(table) + slot * sizeof(void*), sizeof value);
    return value;
}

std::vector<std::string> trapHits() {
    std::lock_guard<std::mutex> lock(hitsMutex);
    // Returns a copy taken under the lock, so the caller reads a stable list while traps may keep
    // firing.
    return hits();
}

void clearTrapHits() {
    std::lock_guard<std::mutex> lock(hitsMutex);
    hits().clear();
}

}  // namespace simhost
