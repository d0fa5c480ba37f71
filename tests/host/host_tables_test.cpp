// The tables the simulated host hands out are the host's whole tables: each function the plug-in
// calls sits in the host's slot for it, and every other slot holds a trap that records its call and
// answers an error. The slot numbers here are the host's, written out independently of our
// declarations, so a served function in a wrong place or a table cut short shows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim_host.h"
#include "suite_traps.h"

using simhost::TrapTable;

namespace {

struct HostTable {
    const char* name;     // suite name, or null for the records' own tables
    int32_t version;      // the version asked for
    TrapTable traps;
    size_t slots;         // the host's table size in pointers
    std::vector<size_t> served;
    std::vector<size_t> data;  // slots that hold plain numbers, not functions
};

const HostTable kTables[] = {
    {nullptr, 0, TrapTable::BasicSuite, 7, {0, 1}, {}},
    {nullptr, 0, TrapTable::InteractCallbacks, 22, {2}, {}},
    // strcpy of the ANSI group, which starts at slot 26; the group and the table each end in a word.
    {nullptr, 0, TrapTable::UtilCallbacks, 69, {26 + 16}, {26 + 19, 68}},
    {"PF ANSI Suite", 1, TrapTable::AnsiSuite, 19, {15}, {}},
    {"PF World Suite", 2, TrapTable::WorldSuite, 3, {2}, {}},
    {"AEGP Utility Suite", 13, TrapTable::UtilitySuite, 33, {9}, {}},
    {"AEGP PF Interface Suite", 1, TrapTable::PFInterfaceSuite, 5, {0, 2, 3}, {}},
    {"AEGP Layer Suite", 15, TrapTable::LayerSuite, 53, {0, 1, 6, 10, 28, 38}, {}},
    {"AEGP Stream Suite", 11, TrapTable::StreamSuite, 23, {3, 7, 13, 14}, {}},
    {"AEGP Comp Suite", 26, TrapTable::CompSuite, 44, {1}, {}},
    {"AEGP Item Suite", 14, TrapTable::ItemSuite, 26, {16}, {}},
};

bool contains(const std::vector<size_t>& list, size_t v) {
    for (size_t x : list)
        if (x == v) return true;
    return false;
}

// The table as the plug-in would reach it, and its size in bytes.
const void* tableOf(simhost::SimHost& host, const HostTable& t, size_t& bytes) {
    const PF_InData& in = host.inTemplate;
    switch (t.traps) {
        case TrapTable::BasicSuite:
            bytes = sizeof *in.pica_basicP;
            return in.pica_basicP;
        case TrapTable::InteractCallbacks:
            bytes = sizeof in.inter;
            return &in.inter;
        case TrapTable::UtilCallbacks:
            bytes = sizeof *in.utils;
            return in.utils;
        default:
            break;
    }
    const void* suite = nullptr;
    if (in.pica_basicP->AcquireSuite(t.name, t.version, &suite) != kSPNoError) return nullptr;
    in.pica_basicP->ReleaseSuite(t.name, t.version);
    bytes = t.slots * sizeof(void*);
    return suite;
}

std::string tableName(const HostTable& t) { return t.name ? t.name : "records' table " + std::to_string(int(t.traps)); }

}  // namespace

TEST(HostTables, ServeTheCalledSlotsAndTrapEveryOther) {
    simhost::SimHost host;
    for (const HostTable& t : kTables) {
        SCOPED_TRACE(tableName(t));
        size_t bytes = 0;
        const void* table = tableOf(host, t, bytes);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(bytes, t.slots * sizeof(void*));
        for (size_t slot = 0; slot < t.slots; ++slot) {
            SCOPED_TRACE("slot " + std::to_string(slot));
            if (contains(t.data, slot)) continue;
            const simhost::TrapFn fn = simhost::slotAt(table, slot);
            if (contains(t.served, slot)) {
                EXPECT_NE(fn, nullptr);
                EXPECT_NE(fn, simhost::trapFunction(t.traps, slot));
            } else {
                EXPECT_EQ(fn, simhost::trapFunction(t.traps, slot));
            }
        }
    }
    EXPECT_EQ(host.record.trapHits(), std::vector<std::string>{});
}

TEST(HostTables, ATrapRecordsItsCallAndAnswersAnError) {
    simhost::SimHost host;
    const void* layers = nullptr;
    ASSERT_EQ(host.inTemplate.pica_basicP->AcquireSuite("AEGP Layer Suite", 15, &layers), kSPNoError);
    host.inTemplate.pica_basicP->ReleaseSuite("AEGP Layer Suite", 15);
    // GetLayerName's slot, beside GetLayerParentComp's: a table that is off by one lands here.
    EXPECT_EQ(simhost::slotAt(layers, 7)(), PF_Err_INVALID_CALLBACK);
    EXPECT_EQ(simhost::slotAt(host.inTemplate.utils, 26 + 15)(), PF_Err_INVALID_CALLBACK);
    EXPECT_EQ(host.record.trapHits(),
              (std::vector<std::string>{"AEGP Layer Suite 15 slot 7", "utility callbacks slot 41"}));
    simhost::clearTrapHits();
}
