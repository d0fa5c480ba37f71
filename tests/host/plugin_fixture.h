// A simulated host with the built plug-in module loaded. Every test ends by checking that each suite
// the plug-in acquired was released exactly once, whatever path the test took, and that it called
// no slot of the host's tables but those it uses.
#pragma once

#include <gtest/gtest.h>

#include "sim_host.h"

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override { host.loadPlugin(ZENTROLITH_PLUGIN_PATH); }
    void TearDown() override {
        EXPECT_EQ(host.suites().imbalance(), "");
        EXPECT_EQ(host.record.trapHits(), std::vector<std::string>{});
    }

    PF_Err send(PF_Cmd cmd, simhost::CommandRecords& records) { return host.send(cmd, records); }

    simhost::SimHost host;
};
