// The effect's parameters: their positions in the host's parameter array, and their declaration.
#pragma once

#include "effect/ae_sdk.h"

// Position in the host's params array, the parameter's id and its place in declaration order: one
// number. 0 is the input layer, which the host supplies.
enum ParamIndex : A_long {
    ParamInput = 0,

    ParamPatternGroup,
    ParamPatternType,
    ParamSpacing,
    ParamScale,
    ParamDepth,
    ParamPatternGroupEnd,

    ParamAppearanceGroup,
    ParamColor,
    ParamOpacity,
    ParamDepthFade,
    ParamCrossWidth,
    ParamAppearanceGroupEnd,

    ParamTransformGroup,
    ParamRotationX,
    ParamRotationY,
    ParamRotationZ,
    ParamUniformScale,
    ParamScaleX,
    ParamScaleY,
    ParamScaleZ,
    ParamOffsetXY,
    ParamOffsetZ,
    ParamTransformGroupEnd,

    ParamRandomGroup,
    ParamSeed,
    ParamRandPosition,
    ParamRandScale,
    ParamRandRotation,
    ParamRandVisibility,
    ParamRandColor,
    ParamRandOpacity,
    ParamRandPhase,
    ParamRandomGroupEnd,

    ParamCropGroup,
    ParamCameraView,
    ParamCropNegXEnabled,
    ParamCropNegX,
    ParamCropPosXEnabled,
    ParamCropPosX,
    ParamCropNegYEnabled,
    ParamCropNegY,
    ParamCropPosYEnabled,
    ParamCropPosY,
    ParamCropNegZEnabled,
    ParamCropNegZ,
    ParamCropPosZEnabled,
    ParamCropPosZ,
    ParamCropFade,
    ParamCropGroupEnd,

    ParamRenderGroup,
    ParamMaxElements,
    ParamCompositeOnOriginal,
    ParamRenderGroupEnd,

    ParamCount  // the count answered to the host, input layer included
};

static_assert(ParamCropFade == 48 && ParamMaxElements == 51 && ParamCount == 54,
              "saved projects address parameters by these numbers");

// Declares the effect's parameters to the host in ParamIndex order, then answers their count in
// num_params. The first error of the host's add_param is returned unchanged; the parameters after it
// are not declared and num_params is left as the host had it.
PF_Err addEffectParams(PF_InData* in_data, PF_OutData* out_data);
