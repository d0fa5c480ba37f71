/*
 * Builds the parameter array that a render receives, and sets its values by index. Each setter
 * checks the record's type before writing. defaultParamArray puts a layer record for the input
 * first, then copies each declared definition, turning point defaults from percent into pixels.
 * Only after that does it call repoint, so the pointers address the final defs. Any later change
 * to the size of defs needs another repoint before data() is handed to a plug-in.
 */
#include "sim_params.h"

#include <cmath>
#include <stdexcept>

namespace simhost {

namespace {

// operator[] goes through vector::at, which throws std::out_of_range past the end. A type mismatch
// throws invalid_argument, so a setter never writes through the wrong union member.
PF_ParamDef& checked(ParamArray& params, size_t index, PF_ParamType type) {
    PF_ParamDef& def = params[index];
    if (def.param_type != type)
        throw std::invalid_argument("parameter " + std::to_string(index) + " is of another type");
    return def;
}

// percent (16.16) of a length in pixels, as 16.16 pixels.
PF_Fixed percentOf(PF_Fixed percent, A_long length) {
    // Example: 50% is 50 << 16 = 3276800. Dividing by 65536 gives 50, by 100 gives 0.5, and times
    // a width of 1920 gives 960 pixels, returned rounded as 960 << 16.
    const double pixels = percent / 65536.0 / 100.0 * length;
    return static_cast<PF_Fixed>(std::lround(pixels * 65536.0));
}

}  // namespace

void ParamArray::repoint() {
    pointers.clear();
    for (auto& d : defs) pointers.push_back(&d);
}

ParamArray defaultParamArray(const std::vector<DeclaredParam>& declared, const PF_LayerDef& input) {
    ParamArray params;
    // Element 0 is the input layer, copied by value, so each declared parameter sits at one more
    // than its place in declared.
    PF_ParamDef layer{};
    layer.param_type = PF_Param_LAYER;
    layer.u.ld = input;
    params.defs.push_back(layer);
    for (const DeclaredParam& d : declared) {
        PF_ParamDef def = d.def;
        if (def.param_type == PF_Param_POINT) {
            def.u.td.x_value = percentOf(def.u.td.x_dephault, input.width);
            def.u.td.y_value = percentOf(def.u.td.y_dephault, input.height);
        }
        params.defs.push_back(def);
    }
    // The pointers are taken only after the last push_back, because growing defs may move its
    // elements and leave earlier addresses dangling.
    params.repoint();
    return params;
}

void setFloatValue(ParamArray& params, size_t index, double value) {
    checked(params, index, PF_Param_FLOAT_SLIDER).u.fs_d.value = value;
}

void setCheckbox(ParamArray& params, size_t index, bool on) {
    checked(params, index, PF_Param_CHECKBOX).u.bd.value = on ? 1 : 0;
}

void setPopup(ParamArray& params, size_t index, A_long item) {
    checked(params, index, PF_Param_POPUP).u.pd.value = item;
}

void setAngle(ParamArray& params, size_t index, PF_Fixed degrees16_16) {
    checked(params, index, PF_Param_ANGLE).u.ad.value = degrees16_16;
}

void setPoint(ParamArray& params, size_t index, PF_Fixed x16_16, PF_Fixed y16_16) {
    PF_ParamDef& def = checked(params, index, PF_Param_POINT);
    def.u.td.x_value = x16_16;
    def.u.td.y_value = y16_16;
}

void setColor(ParamArray& params, size_t index, PF_Pixel color) {
    checked(params, index, PF_Param_COLOR).u.cd.value = color;
}

}  // namespace simhost
