/*
 * Declares the effect's parameters to the host from one constant table, kParams, which has one row
 * per ParamIndex after the input layer. The constexpr builders fill a row with only what its kind
 * uses and zero the rest, and two static_asserts tie the table's length and order to ParamIndex at
 * compile time. addEffectParams walks the rows in order, clears a PF_ParamDef for each, fills
 * type, name and values, stamps the id and appends it with the host's add_param.
 */
#include "effect/effect_params.h"

#include <cstring>

#include "effect/param_name.h"

namespace {

// The parameter kinds the table can hold; typeOf maps each one to the host's parameter type.
enum class Kind { GroupStart, GroupEnd, Popup, FloatSlider, Color, Angle, Checkbox, Point };

// Each enumerator holds the host's display flag itself, so fillValues casts it straight into
// display_flags.
enum class Display : A_short { Plain = PF_ValueDisplayFlag_NONE, Percent = PF_ValueDisplayFlag_PERCENT };

// One parameter's declaration. The four ranges and the precision are read only for float sliders,
// dephault only for popups, sliders and checkboxes, and name is null only for group ends.
struct ParamSpec {
    ParamIndex index;
    Kind kind;
    const char* name;
    double dephault;  // sliders: the value; checkboxes: 1 on, 0 off
    // The valid limits bound what may be entered and the slider limits bound the drag range: Scale
    // accepts 0.1 to 1000 but drags only to 500.
    float validMin, validMax, sliderMin, sliderMax;
    A_short precision;
    Display display;
};

constexpr ParamSpec group(ParamIndex i, const char* name) {
    return {i, Kind::GroupStart, name, 0, 0, 0, 0, 0, 0, Display::Plain};
}
constexpr ParamSpec groupEnd(ParamIndex i) {
    return {i, Kind::GroupEnd, nullptr, 0, 0, 0, 0, 0, 0, Display::Plain};
}
constexpr ParamSpec slider(ParamIndex i, const char* name, double dephault, float validMin,
                           float validMax, float sliderMin, float sliderMax, A_short precision,
                           Display display) {
    return {i, Kind::FloatSlider, name, dephault, validMin, validMax, sliderMin, sliderMax, precision, display};
}
// For kinds whose values fillValues fixes itself or takes from dephault alone; the ranges stay
// zero and are never read.
constexpr ParamSpec simple(ParamIndex i, Kind kind, const char* name, double dephault = 0) {
    return {i, kind, name, dephault, 0, 0, 0, 0, 0, Display::Plain};
}

constexpr Display Plain = Display::Plain;
constexpr Display Percent = Display::Percent;
constexpr double On = 1, Off = 0;

// The popup's items; its value is the 1-based item number, which is the PatternType.
constexpr const char* kPatternChoices = "Lines|Grid|Dots|Cross|Cube";
// Must equal the number of '|'-separated names in kPatternChoices, which is five.
constexpr A_short kPatternChoiceCount = 5;
// Item 2 of the 1-based list above, so the popup opens on Grid.
constexpr A_short kPatternDefault = 2;  // Grid

// Every slider reacts to the same fraction of its range while dragged.
constexpr PF_FpShort kCurveTolerance = 0.05f;

// A point's default in 16.16 percent of the layer's size: its centre.
constexpr PF_Fixed kPointCentre = 50 << 16;

// Row i describes ParamIndex i + 1, because index 0 is the input layer that the host adds itself;
// the two checks below hold the table to that.
constexpr ParamSpec kParams[] = {
    group(ParamPatternGroup, "Pattern"),
    simple(ParamPatternType, Kind::Popup, "Pattern Type", kPatternDefault),
    slider(ParamSpacing, "Spacing", 500, 1, 10000, 1, 10000, 1, Plain),
    slider(ParamScale, "Scale", 10, 0.1f, 1000, 0.1f, 500, 1, Plain),
    slider(ParamDepth, "Depth", 3000, 1, 10000, 1, 10000, 1, Plain),
    groupEnd(ParamPatternGroupEnd),

    group(ParamAppearanceGroup, "Appearance"),
    simple(ParamColor, Kind::Color, "Color"),
    slider(ParamOpacity, "Opacity", 100, 0, 100, 0, 100, 1, Percent),
    slider(ParamDepthFade, "Depth Fade", 500, 0, 50000, 0, 10000, 1, Plain),
    slider(ParamCrossWidth, "Cross Width", 0, 0, 500, 0, 500, 1, Plain),
    groupEnd(ParamAppearanceGroupEnd),

    group(ParamTransformGroup, "Transform"),
    simple(ParamRotationX, Kind::Angle, "Rotation X"),
    simple(ParamRotationY, Kind::Angle, "Rotation Y"),
    simple(ParamRotationZ, Kind::Angle, "Rotation Z"),
    simple(ParamUniformScale, Kind::Checkbox, "Uniform Scale", On),
    slider(ParamScaleX, "Scale X", 100, 30, 1000, 30, 1000, 1, Percent),
    slider(ParamScaleY, "Scale Y", 100, 30, 1000, 30, 1000, 1, Percent),
    slider(ParamScaleZ, "Scale Z", 100, 30, 1000, 30, 1000, 1, Percent),
    simple(ParamOffsetXY, Kind::Point, "Offset XY"),
    slider(ParamOffsetZ, "Offset Z", 0, -10000, 10000, -10000, 10000, 1, Plain),
    groupEnd(ParamTransformGroupEnd),

    group(ParamRandomGroup, "Random"),
    slider(ParamSeed, "Seed", 0, 0, 10000, 0, 10000, 0, Plain),
    slider(ParamRandPosition, "Position", 0, 0, 1000, 0, 1000, 1, Percent),
    slider(ParamRandScale, "Scale", 0, 0, 1000, 0, 1000, 1, Percent),
    simple(ParamRandRotation, Kind::Angle, "Rotation"),
    slider(ParamRandVisibility, "Visibility", 0, 0, 100, 0, 100, 1, Percent),
    slider(ParamRandColor, "Color", 0, 0, 100, 0, 100, 1, Percent),
    slider(ParamRandOpacity, "Opacity", 0, 0, 100, 0, 100, 1, Percent),
    simple(ParamRandPhase, Kind::Angle, "Phase"),
    groupEnd(ParamRandomGroupEnd),

    group(ParamCropGroup, "Crop"),
    simple(ParamCameraView, Kind::Checkbox, "Camera View", On),
    simple(ParamCropNegXEnabled, Kind::Checkbox, "Crop -X", Off),
    slider(ParamCropNegX, "-X", 0, -5000, 5000, -5000, 5000, 1, Plain),
    simple(ParamCropPosXEnabled, Kind::Checkbox, "Crop +X", Off),
    slider(ParamCropPosX, "+X", 0, -5000, 5000, -5000, 5000, 1, Plain),
    simple(ParamCropNegYEnabled, Kind::Checkbox, "Crop -Y", Off),
    slider(ParamCropNegY, "-Y", 0, -5000, 5000, -5000, 5000, 1, Plain),
    simple(ParamCropPosYEnabled, Kind::Checkbox, "Crop +Y", Off),
    slider(ParamCropPosY, "+Y", 0, -5000, 5000, -5000, 5000, 1, Plain),
    simple(ParamCropNegZEnabled, Kind::Checkbox, "Crop -Z", Off),
    slider(ParamCropNegZ, "-Z", 0, -5000, 5000, -5000, 5000, 1, Plain),
    simple(ParamCropPosZEnabled, Kind::Checkbox, "Crop +Z", Off),
    slider(ParamCropPosZ, "+Z", 0, -5000, 5000, -5000, 5000, 1, Plain),
    slider(ParamCropFade, "Fade", 0, 0, 5000, 0, 5000, 1, Plain),
    groupEnd(ParamCropGroupEnd),

    group(ParamRenderGroup, "Render Settings"),
    slider(ParamMaxElements, "Max Elements", 65536, 1024, 1000000, 1024, 500000, 0, Plain),
    simple(ParamCompositeOnOriginal, Kind::Checkbox, "Composite on Original", Off),
    groupEnd(ParamRenderGroupEnd),
};

// ParamCount counts the input layer too, so its 54 needs 53 rows.
static_assert(sizeof(kParams) / sizeof(kParams[0]) == ParamCount - 1, "one row per parameter");

// Evaluated at compile time: it walks the rows and fails at the first one whose index is not its
// position plus one, so row 0 must be ParamPatternGroup (1).
constexpr bool inIndexOrder() {
    for (size_t i = 0; i < sizeof(kParams) / sizeof(kParams[0]); ++i) {
        if (kParams[i].index != static_cast<A_long>(i + 1)) return false;
    }
    return true;
}
static_assert(inIndexOrder(), "the table is declared in ParamIndex order");

PF_ParamType typeOf(Kind kind) {
    switch (kind) {
        case Kind::GroupStart:
            return PF_Param_GROUP_START;
        case Kind::GroupEnd:
            return PF_Param_GROUP_END;
        case Kind::Popup:
            return PF_Param_POPUP;
        case Kind::FloatSlider:
            return PF_Param_FLOAT_SLIDER;
        case Kind::Color:
            return PF_Param_COLOR;
        case Kind::Angle:
            return PF_Param_ANGLE;
        case Kind::Checkbox:
            return PF_Param_CHECKBOX;
        case Kind::Point:
            return PF_Param_POINT;
    }
    return PF_Param_GROUP_END;
}

// Group ends carry no name, so their name field stays zeroed.
void copyName(const PF_InData* in_data, const ParamSpec& spec, PF_ParamDef& def) {
    if (!spec.name) return;
    auto& name = paramName(def);
    // Angle and point names are copied by the host's own strcpy, and every other kind by the
    // bounded loop below.
    if (spec.kind == Kind::Angle || spec.kind == Kind::Point) {
        in_data->utils->ansi.strcpy(name, spec.name);
    } else {
        // At most the field's size less its terminating zero; the record was cleared beforehand.
        for (size_t i = 0; i + 1 < sizeof name && spec.name[i] != '\0'; ++i) name[i] = spec.name[i];
    }
}

// Fills only the union member of the row's kind; group markers need none, and the record is
// already cleared.
void fillValues(const ParamSpec& spec, PF_ParamDef& def) {
    switch (spec.kind) {
        case Kind::GroupStart:
        case Kind::GroupEnd:
            break;
        case Kind::Popup:
            // The value and the default come from the same number, so a new instance starts on
            // item 2, Grid.
            def.u.pd.value = static_cast<PF_ParamValue>(spec.dephault);
            def.u.pd.dephault = static_cast<A_short>(spec.dephault);
            def.u.pd.num_choices = kPatternChoiceCount;
            def.u.pd.u.namesptr = kPatternChoices;
            break;
        case Kind::FloatSlider: {
            PF_FloatSliderDef& fs = def.u.fs_d;
            // The value keeps the table's double, while the default is narrowed to the host's
            // short float.
            fs.value = spec.dephault;
            fs.dephault = static_cast<PF_FpShort>(spec.dephault);
            fs.valid_min = spec.validMin;
            fs.valid_max = spec.validMax;
            fs.slider_min = spec.sliderMin;
            fs.slider_max = spec.sliderMax;
            fs.precision = spec.precision;
            fs.display_flags = static_cast<A_short>(spec.display);
            fs.curve_tolerance = kCurveTolerance;
            break;
        }
        case Kind::Color:
            def.u.cd.value = PF_Pixel{255, 255, 255, 255};  // opaque white
            def.u.cd.dephault = def.u.cd.value;
            break;
        case Kind::Angle:
            def.u.ad.value = 0;
            def.u.ad.dephault = 0;
            break;
        case Kind::Checkbox:
            def.u.bd.value = static_cast<PF_ParamValue>(spec.dephault);
            def.u.bd.dephault = static_cast<PF_Boolean>(spec.dephault);
            def.u.bd.u.nameptr = "";
            break;
        case Kind::Point:
            // 50 << 16 is 3276800, which is 50.0 in 16.16; the value and the default both start
            // there.
            def.u.td.x_value = def.u.td.x_dephault = kPointCentre;
            def.u.td.y_value = def.u.td.y_dephault = kPointCentre;
            def.u.td.restrict_bounds = 0;  // the offset may leave the layer
            break;
    }
}

}  // namespace

PF_Err addEffectParams(PF_InData* in_data, PF_OutData* out_data) {
    PF_ParamDef def;
    for (const ParamSpec& spec : kParams) {
        // Cleared on every pass so that fields a row's kind does not set are zero and nothing from
        // the previous row survives; copyName's bounded loop relies on this for its terminating
        // zero.
        std::memset(&def, 0, sizeof def);
        def.param_type = typeOf(spec.kind);
        copyName(in_data, spec, def);
        fillValues(spec, def);
        // The id is the index itself, the same number that the header's static_assert fixes for
        // saved projects.
        def.uu.id = spec.index;
        // -1 appends after the parameters already added.
        const PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
        // The first error ends the walk: later rows are not declared and num_params is left
        // untouched.
        if (err != PF_Err_NONE) return err;
    }
    out_data->num_params = ParamCount;
    return PF_Err_NONE;
}
