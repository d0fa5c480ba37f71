// The SDK declarations keep the host's layout in a file compiled under a smaller packing than the
// host's: included here under 1-byte packing, the records that hold padding keep their sizes and
// offsets. Nothing here generates code.
#include <cstddef>
#include <cstdint>

#if defined(__clang__)
// Clang warns that the packing in force reaches into the included file; that is the case checked.
#pragma clang diagnostic ignored "-Wpragma-pack"
#endif
#pragma pack(push, 1)
#include "effect/ae_sdk.h"
#pragma pack(pop)

static_assert(sizeof(PF_InData) == 408, "PF_InData under an outer pack(1)");
static_assert(offsetof(PF_InData, pica_basicP) == 384, "PF_InData::pica_basicP under an outer pack(1)");
static_assert(sizeof(PF_OutData) == 408, "PF_OutData under an outer pack(1)");
static_assert(offsetof(PF_OutData, out_flags2) == 400, "PF_OutData::out_flags2 under an outer pack(1)");
static_assert(sizeof(PF_ParamDef) == 176, "PF_ParamDef under an outer pack(1)");
static_assert(offsetof(PF_ParamDef, u) == 56, "PF_ParamDef::u under an outer pack(1)");
static_assert(sizeof(PF_LayerDef) == 120, "PF_LayerDef under an outer pack(1)");
static_assert(offsetof(PF_LayerDef, data) == 24, "PF_LayerDef::data under an outer pack(1)");
static_assert(offsetof(PF_FloatSliderDef, exponent) == 84, "PF_FloatSliderDef under an outer pack(1)");
static_assert(sizeof(AEGP_StreamValue2) == 40, "AEGP_StreamValue2 under an outer pack(1)");
