// Parameter setup as the host sees it: the 53 definitions of the effect, field by field, and what
// happens when the host refuses one.
#include <cstring>
#include <string>
#include <vector>

#include "plugin_fixture.h"

using simhost::AddParamFault;
using simhost::CommandRecords;
using simhost::DeclaredParam;

namespace {

// Values for Row::display, copied straight into fs_d.display_flags, so a Percent slider's expected
// record carries 1 there and a Plain one carries 0.
enum : int { Plain = 0, Percent = 1 };

// One expected parameter definition; a type uses only some of the fields, and every field it
// leaves unused must be zero so that the byte comparison matches.
struct Row {
    PF_ParamType type;
    const char* name;
    double dephault;  // slider value, popup item, checkbox 1/0
    float validMin, validMax, sliderMin, sliderMax;
    A_short precision;
    A_short display;
};

// Groups carry only a type and a name; a group end also has an empty name.
Row group(const char* name) { return {PF_Param_GROUP_START, name, 0, 0, 0, 0, 0, 0, 0}; }
Row end() { return {PF_Param_GROUP_END, "", 0, 0, 0, 0, 0, 0, 0}; }
// The default d also becomes the slider's current value in expectedDefinition, as a double there
// and a float for dephault.
Row slider(const char* name, double d, float vmin, float vmax, float smin, float smax, A_short precision,
           A_short display) {
    return {PF_Param_FLOAT_SLIDER, name, d, vmin, vmax, smin, smax, precision, display};
}
// Angles expect every union field zero; their names are checked separately, through the host's
// strcpy record.
Row angle(const char* name) { return {PF_Param_ANGLE, name, 0, 0, 0, 0, 0, 0, 0}; }
// A checkbox stores on as 1.0 or 0.0 so that it fits the double field; expectedDefinition casts it
// back to A_long and PF_Boolean.
Row checkbox(const char* name, bool on) { return {PF_Param_CHECKBOX, name, on ? 1.0 : 0.0, 0, 0, 0, 0, 0, 0}; }

// The effect's parameters in order; index i + 1 is row i.
const std::vector<Row> kTable = {
    group("Pattern"),
    {PF_Param_POPUP, "Pattern Type", 2, 0, 0, 0, 0, 0, 0},
    slider("Spacing", 500, 1, 10000, 1, 10000, 1, Plain),
    slider("Scale", 10, 0.1f, 1000, 0.1f, 500, 1, Plain),
    slider("Depth", 3000, 1, 10000, 1, 10000, 1, Plain),
    end(),
    group("Appearance"),
    {PF_Param_COLOR, "Color", 0, 0, 0, 0, 0, 0, 0},
    slider("Opacity", 100, 0, 100, 0, 100, 1, Percent),
    slider("Depth Fade", 500, 0, 50000, 0, 10000, 1, Plain),
    slider("Cross Width", 0, 0, 500, 0, 500, 1, Plain),
    end(),
    group("Transform"),
    angle("Rotation X"),
    angle("Rotation Y"),
    angle("Rotation Z"),
    checkbox("Uniform Scale", true),
    slider("Scale X", 100, 30, 1000, 30, 1000, 1, Percent),
    slider("Scale Y", 100, 30, 1000, 30, 1000, 1, Percent),
    slider("Scale Z", 100, 30, 1000, 30, 1000, 1, Percent),
    {PF_Param_POINT, "Offset XY", 0, 0, 0, 0, 0, 0, 0},
    slider("Offset Z", 0, -10000, 10000, -10000, 10000, 1, Plain),
    end(),
    group("Random"),
    slider("Seed", 0, 0, 10000, 0, 10000, 0, Plain),
    slider("Position", 0, 0, 1000, 0, 1000, 1, Percent),
    slider("Scale", 0, 0, 1000, 0, 1000, 1, Percent),
    angle("Rotation"),
    slider("Visibility", 0, 0, 100, 0, 100, 1, Percent),
    slider("Color", 0, 0, 100, 0, 100, 1, Percent),
    slider("Opacity", 0, 0, 100, 0, 100, 1, Percent),
    angle("Phase"),
    end(),
    group("Crop"),
    checkbox("Camera View", true),
    checkbox("Crop -X", false),
    slider("-X", 0, -5000, 5000, -5000, 5000, 1, Plain),
    checkbox("Crop +X", false),
    slider("+X", 0, -5000, 5000, -5000, 5000, 1, Plain),
    checkbox("Crop -Y", false),
    slider("-Y", 0, -5000, 5000, -5000, 5000, 1, Plain),
    checkbox("Crop +Y", false),
    slider("+Y", 0, -5000, 5000, -5000, 5000, 1, Plain),
    checkbox("Crop -Z", false),
    slider("-Z", 0, -5000, 5000, -5000, 5000, 1, Plain),
    checkbox("Crop +Z", false),
    slider("+Z", 0, -5000, 5000, -5000, 5000, 1, Plain),
    slider("Fade", 0, 0, 5000, 0, 5000, 1, Plain),
    end(),
    group("Render Settings"),
    slider("Max Elements", 65536, 1024, 1000000, 1024, 500000, 0, Plain),
    checkbox("Composite on Original", false),
    end(),
};

// Copied into curve_tolerance with memcpy, so the expected record holds exactly these bits rather
// than a value converted at run time.
constexpr uint32_t kCurveToleranceBits = 0x3D4CCCCD;  // 0.05f
// 50 shifted left 16 bits gives 0x320000, the point's default for both x and y.
constexpr PF_Fixed kFifty = 0x00320000;               // 50.0 in 16.16

// The whole record the plug-in should have sent for row i: every field the row does not name is zero.
PF_ParamDef expectedDefinition(size_t i, const DeclaredParam& actual) {
    const Row& row = kTable[i];
    PF_ParamDef d;
    // Zeroing the whole record, padding included, is what lets the test compare bytes; any field
    // the plug-in fills but the table does not name shows up as a difference.
    std::memset(&d, 0, sizeof d);
    // Ids run from 1, so row 0 ("Pattern") is id 1 and the last row, a group end, is id 53.
    d.uu.id = static_cast<A_long>(i + 1);
    d.param_type = row.type;
    std::strcpy(d.name, row.name);
    switch (row.type) {
        case PF_Param_FLOAT_SLIDER:
            d.u.fs_d.value = row.dephault;
            d.u.fs_d.dephault = static_cast<float>(row.dephault);
            d.u.fs_d.valid_min = row.validMin;
            d.u.fs_d.valid_max = row.validMax;
            d.u.fs_d.slider_min = row.sliderMin;
            d.u.fs_d.slider_max = row.sliderMax;
            d.u.fs_d.precision = row.precision;
            d.u.fs_d.display_flags = row.display;
            std::memcpy(&d.u.fs_d.curve_tolerance, &kCurveToleranceBits, 4);
            break;
        case PF_Param_POPUP:
            // The table has only one popup, so its values are written here: item 2 of five
            // choices, "Grid" in the list the test checks.
            d.u.pd.value = 2;
            d.u.pd.dephault = 2;
            d.u.pd.num_choices = 5;
            // The pointer is taken from the actual record so that its bytes agree; its text is
            // checked against popupChoices instead.
            d.u.pd.u.namesptr = actual.def.u.pd.u.namesptr;  // its text is checked on its own
            break;
        case PF_Param_COLOR:
            // Colour defaults to opaque white for both value and default.
            d.u.cd.value = d.u.cd.dephault = PF_Pixel{255, 255, 255, 255};
            break;
        case PF_Param_CHECKBOX:
            d.u.bd.value = static_cast<A_long>(row.dephault);
            d.u.bd.dephault = static_cast<PF_Boolean>(row.dephault);
            // Same as the popup: the label pointer is copied from the actual record, and the test
            // checks its text.
            d.u.bd.u.nameptr = actual.def.u.bd.u.nameptr;  // its text is checked on its own
            break;
        case PF_Param_POINT:
            d.u.td.x_value = d.u.td.x_dephault = kFifty;
            d.u.td.y_value = d.u.td.y_dephault = kFifty;
            break;
        default:  // groups and angles: everything zero
            break;
    }
    return d;
}

// Raw bytes, so EXPECT_EQ on the vectors reports any differing byte, padding included.
std::vector<unsigned char> bytesOf(const PF_ParamDef& d) {
    const auto* p = reinterpret_cast<const unsigned char*>(&d);
    return std::vector<unsigned char>(p, p + sizeof d);
}

}  // namespace

class ParamsSetupTest : public PluginTest {
protected:
    PF_Err paramsSetup(CommandRecords& r) { return send(PF_Cmd_PARAMS_SETUP, r); }
};

TEST_F(ParamsSetupTest, DeclaresEveryParameterOfTheTableFieldByField) {
    CommandRecords r = host.newRecords();
    // -7 is a value the plug-in would never write, so a count it failed to set shows up.
    r.out.num_params = -7;
    ASSERT_EQ(paramsSetup(r), PF_Err_NONE);
    // 54 is one more than the 53 rows, because the rows fill ids 1 through 53 and id 0 is not
    // among them.
    EXPECT_EQ(r.out.num_params, 54);

    const std::vector<DeclaredParam> declared = host.record.declaredParams();
    ASSERT_EQ(declared.size(), kTable.size());
    for (size_t i = 0; i < declared.size(); ++i) {
        SCOPED_TRACE("parameter " + std::to_string(i + 1) + " " + kTable[i].name);
        const DeclaredParam& d = declared[i];
        EXPECT_EQ(d.index, -1);  // appended
        EXPECT_EQ(d.def.uu.id, static_cast<A_long>(i + 1));
        EXPECT_EQ(d.def.param_type, kTable[i].type);
        EXPECT_STREQ(d.def.name, kTable[i].name);
        if (kTable[i].type == PF_Param_POPUP) {
            EXPECT_EQ(d.popupChoices, "Lines|Grid|Dots|Cross|Cube");
        }
        if (kTable[i].type == PF_Param_CHECKBOX) {
            // A checkbox must point to a label, and that label's text must be empty.
            ASSERT_NE(d.def.u.bd.u.nameptr, nullptr);
            EXPECT_EQ(d.checkboxLabel, "");
        }
        EXPECT_EQ(bytesOf(d.def), bytesOf(expectedDefinition(i, d)));
    }
}

TEST_F(ParamsSetupTest, AngleAndPointNamesAreCopiedByTheHost) {
    CommandRecords r = host.newRecords();
    ASSERT_EQ(paramsSetup(r), PF_Err_NONE);
    // Exactly the five angles and the one point, in table order; no other parameter's name goes
    // through the host's strcpy.
    EXPECT_EQ(host.record.strcpyCalls(), (std::vector<std::string>{"Rotation X", "Rotation Y", "Rotation Z",
                                                            "Offset XY", "Rotation", "Phase"}));
}

TEST_F(ParamsSetupTest, RepeatedSetupDeclaresIdenticalDefinitions) {
    CommandRecords first = host.newRecords();
    ASSERT_EQ(paramsSetup(first), PF_Err_NONE);
    const std::vector<DeclaredParam> once = host.record.declaredParams();
    // Cleared so that the second setup's list is not appended to the first's.
    host.record.clearDeclaredParams();
    CommandRecords second = host.newRecords();
    ASSERT_EQ(paramsSetup(second), PF_Err_NONE);
    const std::vector<DeclaredParam> twice = host.record.declaredParams();
    ASSERT_EQ(once.size(), twice.size());
    // The byte comparison includes the popup and checkbox name pointers, so both runs must hand
    // the host the same addresses.
    for (size_t i = 0; i < once.size(); ++i) EXPECT_EQ(bytesOf(once[i].def), bytesOf(twice[i].def)) << i + 1;
}

TEST_F(ParamsSetupTest, FirstRefusalIsReturnedUnchangedAndEndsTheSetup) {
    const PF_Err refusal = 0x2345;
    // The tenth add-param call answers 0x2345; the first nine succeed.
    host.faults.setAddParamFault(10, AddParamFault::ReturnError, refusal);
    CommandRecords r = host.newRecords();
    r.out.num_params = -7;
    EXPECT_EQ(paramsSetup(r), refusal);
    // Exactly ten calls: after the refusal the plug-in makes no further attempt.
    EXPECT_EQ(host.record.addParamCalls(), 10);
    EXPECT_EQ(host.record.declaredParams().size(), 9u);
    // On failure num_params keeps the host's value rather than a partial count.
    EXPECT_EQ(r.out.num_params, -7);
}

#if !defined(_WIN32)
// Whatever a host callback throws stays inside the plug-in and comes back as an error code. (The
// Windows test build links a separate C++ runtime into the module and the host, across which an
// exception cannot travel at all.)
struct ThrowCase {
    AddParamFault fault;
    PF_Err expected;
};

// Runs the same test once for each ThrowCase listed below.
class ParamsSetupThrow : public PluginTest, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(ParamsSetupThrow, NeverReachesTheHost) {
    // The third add-param call throws, so two parameters were declared before it.
    host.faults.setAddParamFault(3, GetParam().fault);
    CommandRecords r = host.newRecords();
    r.out.num_params = -7;
    EXPECT_EQ(send(PF_Cmd_PARAMS_SETUP, r), GetParam().expected);
    EXPECT_EQ(host.record.declaredParams().size(), 2u);
    EXPECT_EQ(r.out.num_params, -7);
}

// gtest names each case in its output by the error code it expects.
void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.expected; }

// std::bad_alloc maps to PF_Err_OUT_OF_MEMORY, and any other exception maps to
// PF_Err_INTERNAL_STRUCT_DAMAGED.
INSTANTIATE_TEST_SUITE_P(Faults, ParamsSetupThrow,
                         ::testing::Values(ThrowCase{AddParamFault::ThrowBadAlloc, PF_Err_OUT_OF_MEMORY},
                                           ThrowCase{AddParamFault::ThrowOther,
                                                     PF_Err_INTERNAL_STRUCT_DAMAGED}));
#endif
