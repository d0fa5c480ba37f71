// EffectMain's commands as a host sees them: global setup's answers and registration, About,
// global setdown, and the commands the effect ignores.
#include <cstring>
#include <string>
#include <vector>

#include "plugin_fixture.h"

using simhost::CommandRecords;
using simhost::SuiteMode;

namespace {

constexpr A_u_long kPackedVersion = 0x00080001;  // 1.0, develop, build 1
constexpr A_long kOutFlags = 0x02000004;         // non-parameter vary, deep colour aware
constexpr A_long kOutFlags2 = 0x08000002;        // 3D camera, threaded rendering

// The About test compares the whole return_msg with this array. sizeof includes the terminating
// zero, so that byte must be written too.
const char kAboutText[] = "Zentrolith v1.0\r3D geometric pattern generator.";

}  // namespace

namespace simhost {
// gtest uses this to print a SuiteMode parameter by name in test names and failure messages.
void PrintTo(SuiteMode mode, std::ostream* os) {
    switch (mode) {
        case SuiteMode::Available:
            *os << "served";
            break;
        case SuiteMode::Missing:
            *os << "missing";
            break;
        case SuiteMode::NullPointer:
            *os << "null";
            break;
        case SuiteMode::ErrorWithTable:
            *os << "error with a table";
            break;
    }
}
}  // namespace simhost

namespace {

// Fills memory with a marker byte, so any byte the effect writes stands out when compared
// afterwards.
void fillBytes(void* p, size_t n, unsigned char value) { std::memset(p, value, n); }

// Every successful global setup must set these three answers, whatever happened with suites or
// registration.
void expectGlobalAnswers(const PF_OutData& out) {
    EXPECT_EQ(out.my_version, kPackedVersion);
    EXPECT_EQ(out.out_flags, kOutFlags);
    EXPECT_EQ(out.out_flags2, kOutFlags2);
}

}  // namespace

// The records are created fresh from the host's template, so this is a first setup.
TEST_F(PluginTest, GlobalSetupAnswersVersionFlagsAndRegistersOnce) {
    CommandRecords r = host.newRecords();
    ASSERT_EQ(send(PF_Cmd_GLOBAL_SETUP, r), PF_Err_NONE);
    expectGlobalAnswers(r.out);

    const auto regs = host.record.registrations();
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(regs[0].name, "Zentrolith");
    // Registration passes a null refcon.
    EXPECT_EQ(regs[0].refcon, nullptr);
    // Exactly one acquire of version 13. The event list below also fixes the order: acquire,
    // register, then release.
    EXPECT_EQ(host.suites().acquires(kAEGPUtilitySuite, 13), 1);
    EXPECT_EQ(host.record.events(), (std::vector<std::string>{"acquire AEGP Utility Suite 13",
                                                       "AEGP_RegisterWithAEGP",
                                                       "release AEGP Utility Suite 13"}));
}

// With the Premiere Pro application id, the same answers come back, but no suite is even
// attempted.
TEST_F(PluginTest, PremiereProGetsTheAnswersButNoRegistrationAndNoSuite) {
    host.inTemplate.appl_id = simhost::kPremiereProApplId;
    CommandRecords r = host.newRecords();
    ASSERT_EQ(send(PF_Cmd_GLOBAL_SETUP, r), PF_Err_NONE);
    expectGlobalAnswers(r.out);
    EXPECT_TRUE(host.record.registrations().empty());
    EXPECT_EQ(host.suites().totalAttempts(), 0);
}

class GlobalSetupWithoutUtilitySuite : public PluginTest,
                                       public ::testing::WithParamInterface<SuiteMode> {};

// Each mode is a way for the utility suite to be unusable. Setup still returns success.
TEST_P(GlobalSetupWithoutUtilitySuite, StillSucceedsWithoutRegistering) {
    host.suites().setMode(kAEGPUtilitySuite, 13, GetParam());
    CommandRecords r = host.newRecords();
    ASSERT_EQ(send(PF_Cmd_GLOBAL_SETUP, r), PF_Err_NONE);
    expectGlobalAnswers(r.out);
    EXPECT_TRUE(host.record.registrations().empty());
    // The suite is tried exactly once, with no retry.
    EXPECT_EQ(host.suites().attempts(kAEGPUtilitySuite, 13), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, GlobalSetupWithoutUtilitySuite,
                         ::testing::Values(SuiteMode::Missing, SuiteMode::NullPointer));

// With no basic suite pointer there is no way to acquire suites. The answers are still written,
// but nothing is registered.
TEST_F(PluginTest, GlobalSetupWithoutBasicSuiteAnswersAndSkipsRegistration) {
    CommandRecords r = host.newRecords();
    r.in.pica_basicP = nullptr;
    ASSERT_EQ(send(PF_Cmd_GLOBAL_SETUP, r), PF_Err_NONE);
    expectGlobalAnswers(r.out);
    EXPECT_TRUE(host.record.registrations().empty());
}

// A failed registration call is not passed on as an error, and the acquired suite is still
// released exactly once.
TEST_F(PluginTest, FailedRegistrationStillSucceedsAndReleasesTheSuite) {
    host.faults.failCall("AEGP_RegisterWithAEGP", A_Err_GENERIC);
    CommandRecords r = host.newRecords();
    EXPECT_EQ(send(PF_Cmd_GLOBAL_SETUP, r), PF_Err_NONE);
    EXPECT_EQ(host.suites().releases(kAEGPUtilitySuite, 13), 1);
}

TEST_F(PluginTest, SetdownThenSetupRegistersAgain) {
    CommandRecords r = host.newRecords();
    ASSERT_EQ(send(PF_Cmd_GLOBAL_SETUP, r), PF_Err_NONE);
    // Events from the first setup are cleared, so the next check sees only what setdown did.
    host.record.clearEvents();
    CommandRecords down = host.newRecords();
    EXPECT_EQ(send(PF_Cmd_GLOBAL_SETDOWN, down), PF_Err_NONE);
    // Setdown makes no host calls at all.
    EXPECT_TRUE(host.record.events().empty());
    CommandRecords again = host.newRecords();
    ASSERT_EQ(send(PF_Cmd_GLOBAL_SETUP, again), PF_Err_NONE);

    const auto regs = host.record.registrations();
    // Both setups registered, and the second got a different id.
    ASSERT_EQ(regs.size(), 2u);
    EXPECT_NE(regs[0].id, regs[1].id);
    EXPECT_EQ(regs[1].name, "Zentrolith");
    expectGlobalAnswers(again.out);
}

TEST_F(PluginTest, AboutWritesTheExactTextThroughTheAnsiSuite) {
    CommandRecords r = host.newRecords();
    // The 0x5A marker fills the message buffer, so any byte written past the text's terminating
    // zero would differ from the expected vector.
    fillBytes(r.out.return_msg, sizeof r.out.return_msg, 0x5A);
    ASSERT_EQ(send(PF_Cmd_ABOUT, r), PF_Err_NONE);

    // The text, its terminating zero, and nothing written beyond it.
    std::vector<char> expected(sizeof r.out.return_msg, 0x5A);
    std::memcpy(expected.data(), kAboutText, sizeof kAboutText);
    EXPECT_EQ(std::vector<char>(r.out.return_msg, r.out.return_msg + sizeof r.out.return_msg), expected);
    EXPECT_EQ(host.suites().acquires(kPFANSISuite, 1), 1);
}

class AboutWithoutAnsiSuite : public PluginTest, public ::testing::WithParamInterface<SuiteMode> {};

// Each mode leaves the ANSI suite unusable. About then returns 516 and must not touch the out
// record.
TEST_P(AboutWithoutAnsiSuite, AnswersBadCallbackParamAndWritesNothing) {
    host.suites().setMode(kPFANSISuite, 1, GetParam());
    CommandRecords r = host.newRecords();
    fillBytes(r.out.return_msg, sizeof r.out.return_msg, 0x5A);
    // A full copy of the records is taken before the command, so the out record can be compared
    // byte for byte afterwards.
    const CommandRecords before = r;
    EXPECT_EQ(send(PF_Cmd_ABOUT, r), 516);
    EXPECT_EQ(std::memcmp(&r.out, &before.out, sizeof r.out), 0);
    // An acquire that failed holds nothing, so nothing is released for it.
    EXPECT_EQ(host.suites().releases(kPFANSISuite, 1), 0);
}

// An acquire that reports an error counts as missing even when it wrote a table.
INSTANTIATE_TEST_SUITE_P(Modes, AboutWithoutAnsiSuite,
                         ::testing::Values(SuiteMode::Missing, SuiteMode::NullPointer,
                                           SuiteMode::ErrorWithTable));

// Without a basic suite, About returns the same 516 as when the ANSI suite is unusable.
TEST_F(PluginTest, AboutWithoutBasicSuiteAnswersBadCallbackParam) {
    CommandRecords r = host.newRecords();
    r.in.pica_basicP = nullptr;
    const CommandRecords before = r;
    EXPECT_EQ(send(PF_Cmd_ABOUT, r), 516);
    EXPECT_EQ(std::memcmp(&r.out, &before.out, sizeof r.out), 0);
}

// In Premiere Pro, About returns success but writes nothing and makes no suite attempt.
TEST_F(PluginTest, AboutInPremiereProWritesNothing) {
    host.inTemplate.appl_id = simhost::kPremiereProApplId;
    CommandRecords r = host.newRecords();
    fillBytes(r.out.return_msg, sizeof r.out.return_msg, 0x5A);
    const CommandRecords before = r;
    EXPECT_EQ(send(PF_Cmd_ABOUT, r), PF_Err_NONE);
    EXPECT_EQ(std::memcmp(&r.out, &before.out, sizeof r.out), 0);
    EXPECT_EQ(host.suites().totalAttempts(), 0);
}

// Every command the effect has no use for answers success and touches nothing: not the records,
// not the parameters, not the output, not the host.
class IgnoredCommand : public PluginTest, public ::testing::WithParamInterface<PF_Cmd> {};

// A layer parameter and an output world with known contents let the test see any write to
// parameters or pixels.
TEST_P(IgnoredCommand, LeavesEveryRecordByteIdentical) {
    auto input = simhost::makeWorld(simhost::PixelDepth::Bits8, 3, 2, 16);
    auto output = simhost::makeWorld(simhost::PixelDepth::Bits8, 3, 2, 16);
    // 12 bytes is the first row of the 3-pixel-wide, 8-bit output world: 3 pixels of 4 bytes.
    fillBytes(output->def.data, 12, 0x33);

    CommandRecords r = host.newRecords();
    fillBytes(&r.out, sizeof r.out, 0x5A);
    PF_ParamDef layer{};
    layer.param_type = PF_Param_LAYER;
    layer.u.ld = input->def;
    PF_ParamDef* params[] = {&layer};

    const CommandRecords before = r;
    const PF_ParamDef layerBefore = layer;
    const PF_LayerDef outputBefore = output->def;
    const std::vector<unsigned char> inputMemory = input->memory, outputMemory = output->memory;

    // This sends the command with the parameter array and output world, as a render would, so
    // ignoring them is actually tested.
    EXPECT_EQ(host.send(GetParam(), r, params, &output->def), PF_Err_NONE);
    EXPECT_EQ(std::memcmp(&r.in, &before.in, sizeof r.in), 0);
    EXPECT_EQ(std::memcmp(&r.out, &before.out, sizeof r.out), 0);
    EXPECT_EQ(std::memcmp(&layer, &layerBefore, sizeof layer), 0);
    // The parameter array entry must still point at the same layer.
    EXPECT_EQ(params[0], &layer);
    EXPECT_EQ(std::memcmp(&output->def, &outputBefore, sizeof outputBefore), 0);
    EXPECT_EQ(input->memory, inputMemory);
    EXPECT_EQ(output->memory, outputMemory);
    EXPECT_TRUE(host.record.events().empty());
}

// A spread of command numbers, including negative and large values.
INSTANTIATE_TEST_SUITE_P(Numbers, IgnoredCommand,
                         ::testing::Values(2, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                           21, 22, 23, 24, 25, 30, 40, 1000, -1));
