// The parameter array a host hands to a render: element 0 the input layer, then one record per
// parameter the plug-in declared, holding its current value. Built from the declarations with each
// parameter at its default, as a freshly applied effect has them; tests then set values by index.
#pragma once

#include <vector>

#include "plugin_record.h"

namespace simhost {

struct ParamArray {
    std::vector<PF_ParamDef> defs;
    std::vector<PF_ParamDef*> pointers;  // what the plug-in receives, one per record

    ParamArray() = default;
    ParamArray(const ParamArray& other) : defs(other.defs) { repoint(); }
    ParamArray& operator=(const ParamArray& other) {
        defs = other.defs;
        repoint();
        return *this;
    }

    PF_ParamDef** data() { return pointers.data(); }
    PF_ParamDef& operator[](size_t i) { return defs.at(i); }
    size_t size() const { return defs.size(); }
    void repoint();
};

// The declared parameters at their defaults, with input as the layer of element 0. A point's
// default, declared in percent of the layer, becomes pixels of input (its size at the current
// resolution), as the host converts it.
ParamArray defaultParamArray(const std::vector<DeclaredParam>& declared, const PF_LayerDef& input);

// Values by index, in the forms the host delivers them.
void setFloatValue(ParamArray& params, size_t index, double value);
void setCheckbox(ParamArray& params, size_t index, bool on);
void setPopup(ParamArray& params, size_t index, A_long item);
void setAngle(ParamArray& params, size_t index, PF_Fixed degrees16_16);
void setPoint(ParamArray& params, size_t index, PF_Fixed x16_16, PF_Fixed y16_16);
void setColor(ParamArray& params, size_t index, PF_Pixel color);

// A whole number in 16.16 fixed point.
constexpr PF_Fixed toFixed(A_long whole) { return static_cast<PF_Fixed>(static_cast<uint32_t>(whole) << 16); }

}  // namespace simhost
