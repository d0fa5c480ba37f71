#include "effect/render_settings.h"

#include "effect/effect_params.h"
#include "effect/value_conversions.h"

namespace {

constexpr float kFixedOne = 1.0f / 65536.0f;

// The point's fixed distance from the pattern's origin, in world units, on both axes.
constexpr float kOffsetOrigin = 50.0f;

struct ParamReader {
    PF_ParamDef* const* params;

    double slider(ParamIndex i) const { return params[i]->u.fs_d.value; }
    float value(ParamIndex i) const { return narrowToFloat(slider(i)); }
    // Percent into a fraction; divided in double so that the one rounding is the float's.
    float fraction(ParamIndex i) const { return narrowToFloat(slider(i) / 100.0); }
    float degrees(ParamIndex i) const { return static_cast<float>(params[i]->u.ad.value) * kFixedOne; }
    bool checked(ParamIndex i) const { return params[i]->u.bd.value != 0; }
};

// How many full-resolution pixels one pixel of the frame spans on an axis: den / num, or 1 when the
// factor is not a positive fraction.
float downsampleFactor(const PF_RationalScale& scale) {
    if (scale.num <= 0) return 1.0f;
    return static_cast<float>(scale.den) / static_cast<float>(scale.num);
}

float channel(A_u_char c) { return static_cast<float>(c) / 255.0f; }

}  // namespace

RenderSettings readRenderSettings(PF_ParamDef* params[], const PF_InData* in_data,
                                  const PF_LayerDef* output) {
    const ParamReader p{params};
    RenderSettings s{};

    s.patternType = params[ParamPatternType]->u.pd.value;
    s.spacing = p.value(ParamSpacing);
    s.scale = p.value(ParamScale);
    s.depth = p.value(ParamDepth);

    const PF_Pixel color = params[ParamColor]->u.cd.value;
    s.colorR = channel(color.red);
    s.colorG = channel(color.green);
    s.colorB = channel(color.blue);
    s.opacity = p.fraction(ParamOpacity);
    s.depthFade = p.value(ParamDepthFade);
    s.crossWidth = p.value(ParamCrossWidth);

    s.rotationX = p.degrees(ParamRotationX);
    s.rotationY = p.degrees(ParamRotationY);
    s.rotationZ = p.degrees(ParamRotationZ);
    s.scaleX = p.fraction(ParamScaleX);
    s.scaleY = p.fraction(ParamScaleY);
    s.scaleZ = p.fraction(ParamScaleZ);
    if (p.checked(ParamUniformScale)) s.scaleY = s.scaleZ = s.scaleX;

    // The point is in pixels of the frame at its current resolution; the factors bring it back to
    // full-resolution pixels, so every resolution shows the same offset.
    const PF_PointDef& offset = params[ParamOffsetXY]->u.td;
    s.offsetX = static_cast<float>(offset.x_value) * kFixedOne * downsampleFactor(in_data->downsample_x) -
                kOffsetOrigin;
    s.offsetY = static_cast<float>(offset.y_value) * kFixedOne * downsampleFactor(in_data->downsample_y) -
                kOffsetOrigin;
    s.offsetZ = p.value(ParamOffsetZ);
    s.pixelAspect = downsampleFactor(in_data->downsample_x) / downsampleFactor(in_data->downsample_y);

    s.seed = truncateToInt32(p.slider(ParamSeed));
    s.randPosition = p.fraction(ParamRandPosition);
    s.randScale = p.fraction(ParamRandScale);
    s.randRotation = p.degrees(ParamRandRotation);
    s.randVisibility = p.fraction(ParamRandVisibility);
    s.randColor = p.fraction(ParamRandColor);
    s.randOpacity = p.fraction(ParamRandOpacity);
    s.randPhase = p.degrees(ParamRandPhase);

    // Distances are kept as entered, also when their side is off; the frame decides what they cut.
    s.cameraView = p.checked(ParamCameraView);
    s.cropNegXEnabled = p.checked(ParamCropNegXEnabled);
    s.cropPosXEnabled = p.checked(ParamCropPosXEnabled);
    s.cropNegYEnabled = p.checked(ParamCropNegYEnabled);
    s.cropPosYEnabled = p.checked(ParamCropPosYEnabled);
    s.cropNegZEnabled = p.checked(ParamCropNegZEnabled);
    s.cropPosZEnabled = p.checked(ParamCropPosZEnabled);
    s.cropNegX = p.value(ParamCropNegX);
    s.cropPosX = p.value(ParamCropPosX);
    s.cropNegY = p.value(ParamCropNegY);
    s.cropPosY = p.value(ParamCropPosY);
    s.cropNegZ = p.value(ParamCropNegZ);
    s.cropPosZ = p.value(ParamCropPosZ);
    s.cropFade = p.value(ParamCropFade);

    s.maxElements = truncateToInt32(p.slider(ParamMaxElements));
    s.compositeOnOriginal = p.checked(ParamCompositeOnOriginal);

    s.outputWidth = output->width;
    s.outputHeight = output->height;
    return s;
}
