// The host's binary interface as this plug-in depends on it: the size of every record and union it
// shares with After Effects, the offset of every field it reads or writes, the slot of every suite
// function it calls and the value of every constant it passes or compares. A declaration that
// drifts from the host's layout stops the build here instead of reading the wrong bytes inside the
// host. The numbers are the host's on 64-bit Windows and macOS alike (and Linux, which shares
// macOS's rules); they hold for the SDK's own headers as for ours. Nothing here generates code.
#include <cstddef>
#include <utility>

#include "effect/ae_sdk.h"
#include "effect/param_name.h"

#define ZL_SIZE(T, n) static_assert(sizeof(T) == (n), "size of " #T)
#define ZL_AT(T, field, n) static_assert(offsetof(T, field) == (n), "offset of " #T "::" #field)
#define ZL_SLOT(Suite, fn, n) \
    static_assert(offsetof(Suite, fn) == (n) * sizeof(void*), #Suite "::" #fn " in slot " #n)
#define ZL_VALUE(name, v) static_assert((name) == (v), "value of " #name)

static_assert(sizeof(void*) == 8, "After Effects runs 64-bit plug-ins only");

// Scalars, including those passed by value to suite functions.
ZL_SIZE(A_long, 4);
ZL_SIZE(A_u_long, 4);
ZL_SIZE(A_short, 2);
ZL_SIZE(A_Boolean, 1);
ZL_SIZE(PF_Boolean, 1);
ZL_SIZE(A_Err, 4);
ZL_SIZE(PF_Err, 4);
ZL_SIZE(PF_Fixed, 4);
ZL_SIZE(PF_Handle, 8);
ZL_SIZE(PF_FpShort, 4);
ZL_SIZE(PF_FpLong, 8);
ZL_SIZE(PF_Cmd, 4);
ZL_SIZE(PF_ParamIndex, 4);
ZL_SIZE(PF_PixelFormat, 4);
ZL_SIZE(PF_ValueDisplayFlags, 2);
ZL_SIZE(AEGP_PluginID, 4);
ZL_SIZE(AEGP_LayerFlags, 4);
ZL_SIZE(AEGP_ObjectType, 4);
ZL_SIZE(AEGP_LayerStream, 4);
ZL_SIZE(AEGP_LTimeMode, 2);
ZL_SIZE(SPErr, 4);
// Spelled differently per platform, and so of a different width.
#if defined(_WIN32)
ZL_SIZE(SPBoolean, 4);
#else
ZL_SIZE(SPBoolean, 1);
#endif

// Small records.
ZL_SIZE(A_Time, 8);
ZL_AT(A_Time, value, 0);
ZL_AT(A_Time, scale, 4);
ZL_SIZE(A_Matrix4, 128);
ZL_AT(A_Matrix4, mat, 0);
ZL_SIZE(PF_RationalScale, 8);
ZL_AT(PF_RationalScale, num, 0);
ZL_AT(PF_RationalScale, den, 4);
ZL_SIZE(PF_Pixel8, 4);
ZL_AT(PF_Pixel8, alpha, 0);
ZL_AT(PF_Pixel8, red, 1);
ZL_AT(PF_Pixel8, green, 2);
ZL_AT(PF_Pixel8, blue, 3);
ZL_SIZE(PF_Pixel16, 8);
ZL_AT(PF_Pixel16, alpha, 0);
ZL_AT(PF_Pixel16, red, 2);
ZL_AT(PF_Pixel16, green, 4);
ZL_AT(PF_Pixel16, blue, 6);
ZL_SIZE(PF_PixelFloat, 16);
ZL_AT(PF_PixelFloat, alpha, 0);
ZL_AT(PF_PixelFloat, red, 4);
ZL_AT(PF_PixelFloat, green, 8);
ZL_AT(PF_PixelFloat, blue, 12);

// In-data: what every command receives.
ZL_SIZE(PF_InData, 408);
ZL_AT(PF_InData, inter, 0);
ZL_AT(PF_InData, utils, 176);
ZL_AT(PF_InData, effect_ref, 184);
ZL_AT(PF_InData, appl_id, 204);
ZL_AT(PF_InData, current_time, 224);
ZL_AT(PF_InData, time_scale, 240);
ZL_AT(PF_InData, downsample_x, 284);
ZL_AT(PF_InData, downsample_y, 292);
ZL_AT(PF_InData, pica_basicP, 384);

ZL_SIZE(PF_InteractCallbacks, 176);
ZL_AT(PF_InteractCallbacks, add_param, 16);

// The utility callbacks: the ANSI group sits after 26 other slots.
ZL_SIZE(PF_UtilCallbacks, 552);
ZL_SIZE(PF_ANSICallbacks, 160);
ZL_AT(PF_UtilCallbacks, ansi, 208);
ZL_AT(PF_ANSICallbacks, sprintf, 120);
ZL_AT(PF_ANSICallbacks, strcpy, 128);

// Out-data: the answers of a command.
ZL_SIZE(PF_OutData, 408);
ZL_AT(PF_OutData, my_version, 0);
ZL_AT(PF_OutData, num_params, 48);
ZL_AT(PF_OutData, out_flags, 96);
ZL_AT(PF_OutData, return_msg, 100);
ZL_SIZE(PF_OutData::return_msg, 256);
ZL_AT(PF_OutData, out_flags2, 400);

// Worlds: the output and the input layer.
ZL_SIZE(PF_LayerDef, 120);
ZL_AT(PF_LayerDef, data, 24);
ZL_AT(PF_LayerDef, rowbytes, 32);
ZL_AT(PF_LayerDef, width, 36);
ZL_AT(PF_LayerDef, height, 40);

// Parameter definitions, as add_param copies them and as renders deliver them.
ZL_SIZE(PF_ParamDef, 176);
ZL_SIZE(PF_ParamDefUnion, 120);
ZL_AT(PF_ParamDef, uu, 0);
ZL_AT(PF_ParamDef, param_type, 12);
ZL_AT(PF_ParamDef, flags, 48);
// The name's member has two spellings; it fills the 32 bytes between param_type and flags.
static_assert(sizeof(paramName(std::declval<PF_ParamDef&>())) == 32, "size of the parameter name");
ZL_AT(PF_ParamDef, u, 56);

ZL_SIZE(PF_FloatSliderDef, 88);
ZL_AT(PF_FloatSliderDef, value, 0);
ZL_AT(PF_FloatSliderDef, valid_min, 48);
ZL_AT(PF_FloatSliderDef, valid_max, 52);
ZL_AT(PF_FloatSliderDef, slider_min, 56);
ZL_AT(PF_FloatSliderDef, slider_max, 60);
ZL_AT(PF_FloatSliderDef, dephault, 64);
ZL_AT(PF_FloatSliderDef, precision, 68);
ZL_AT(PF_FloatSliderDef, display_flags, 70);
ZL_AT(PF_FloatSliderDef, curve_tolerance, 76);
ZL_AT(PF_FloatSliderDef, useExponent, 80);
ZL_AT(PF_FloatSliderDef, exponent, 84);

ZL_SIZE(PF_PopupDef, 16);
ZL_AT(PF_PopupDef, value, 0);
ZL_AT(PF_PopupDef, num_choices, 4);
ZL_AT(PF_PopupDef, dephault, 6);
ZL_AT(PF_PopupDef, u.namesptr, 8);

ZL_SIZE(PF_ColorDef, 8);
ZL_AT(PF_ColorDef, value, 0);
ZL_AT(PF_ColorDef, dephault, 4);

ZL_SIZE(PF_AngleDef, 16);
ZL_AT(PF_AngleDef, value, 0);
ZL_AT(PF_AngleDef, dephault, 4);

ZL_SIZE(PF_CheckBoxDef, 16);
ZL_AT(PF_CheckBoxDef, value, 0);
ZL_AT(PF_CheckBoxDef, dephault, 4);
ZL_AT(PF_CheckBoxDef, u.nameptr, 8);

ZL_SIZE(PF_PointDef, 20);
ZL_AT(PF_PointDef, x_value, 0);
ZL_AT(PF_PointDef, y_value, 4);
ZL_AT(PF_PointDef, restrict_bounds, 11);
ZL_AT(PF_PointDef, x_dephault, 12);
ZL_AT(PF_PointDef, y_dephault, 16);

// A stream value: the host writes all of it.
ZL_SIZE(AEGP_StreamValue2, 40);
ZL_SIZE(AEGP_StreamVal2, 32);
ZL_AT(AEGP_StreamValue2, streamH, 0);
ZL_AT(AEGP_StreamValue2, val, 8);
ZL_AT(AEGP_StreamVal2, one_d, 0);

// Suite tables: every function the plug-in calls, at the host's slot, in a table of the host's size.
ZL_SIZE(SPBasicSuite, 7 * 8);
ZL_SLOT(SPBasicSuite, AcquireSuite, 0);
ZL_SLOT(SPBasicSuite, ReleaseSuite, 1);

ZL_SIZE(PF_ANSICallbacksSuite1, 19 * 8);
ZL_SLOT(PF_ANSICallbacksSuite1, sprintf, 15);

ZL_SIZE(PF_WorldSuite2, 3 * 8);
ZL_SLOT(PF_WorldSuite2, PF_GetPixelFormat, 2);

ZL_SIZE(AEGP_UtilitySuite6, 33 * 8);
ZL_SLOT(AEGP_UtilitySuite6, AEGP_RegisterWithAEGP, 9);

ZL_SIZE(AEGP_PFInterfaceSuite1, 5 * 8);
ZL_SLOT(AEGP_PFInterfaceSuite1, AEGP_GetEffectLayer, 0);
ZL_SLOT(AEGP_PFInterfaceSuite1, AEGP_ConvertEffectToCompTime, 2);
ZL_SLOT(AEGP_PFInterfaceSuite1, AEGP_GetEffectCamera, 3);

ZL_SIZE(AEGP_LayerSuite9, 53 * 8);
ZL_SLOT(AEGP_LayerSuite9, AEGP_GetCompNumLayers, 0);
ZL_SLOT(AEGP_LayerSuite9, AEGP_GetCompLayerByIndex, 1);
ZL_SLOT(AEGP_LayerSuite9, AEGP_GetLayerParentComp, 6);
ZL_SLOT(AEGP_LayerSuite9, AEGP_GetLayerFlags, 10);
ZL_SLOT(AEGP_LayerSuite9, AEGP_GetLayerObjectType, 28);
ZL_SLOT(AEGP_LayerSuite9, AEGP_GetLayerToWorldXform, 38);

ZL_SIZE(AEGP_StreamSuite6, 23 * 8);
ZL_SLOT(AEGP_StreamSuite6, AEGP_GetNewLayerStream, 3);
ZL_SLOT(AEGP_StreamSuite6, AEGP_DisposeStream, 7);
ZL_SLOT(AEGP_StreamSuite6, AEGP_GetNewStreamValue, 13);
ZL_SLOT(AEGP_StreamSuite6, AEGP_DisposeStreamValue, 14);

ZL_SIZE(AEGP_CompSuite12, 44 * 8);
ZL_SLOT(AEGP_CompSuite12, AEGP_GetItemFromComp, 1);

ZL_SIZE(AEGP_ItemSuite9, 26 * 8);
ZL_SLOT(AEGP_ItemSuite9, AEGP_GetItemDimensions, 16);

// Versions asked for: the macro's number is the suite's generation, its value the version.
ZL_VALUE(kPFANSISuiteVersion1, 1);
ZL_VALUE(kPFWorldSuiteVersion2, 2);
ZL_VALUE(kAEGPUtilitySuiteVersion6, 13);
ZL_VALUE(kAEGPPFInterfaceSuiteVersion1, 1);
ZL_VALUE(kAEGPLayerSuiteVersion9, 15);
ZL_VALUE(kAEGPStreamSuiteVersion6, 11);
ZL_VALUE(kAEGPCompSuiteVersion12, 26);
ZL_VALUE(kAEGPItemSuiteVersion9, 14);

// Constants passed to or compared with the host's.
ZL_VALUE(PF_Cmd_ABOUT, 0);
ZL_VALUE(PF_Cmd_GLOBAL_SETUP, 1);
ZL_VALUE(PF_Cmd_GLOBAL_SETDOWN, 3);
ZL_VALUE(PF_Cmd_PARAMS_SETUP, 4);
ZL_VALUE(PF_Cmd_RENDER, 11);
ZL_VALUE(PF_Err_NONE, 0);
ZL_VALUE(PF_Err_OUT_OF_MEMORY, 4);
ZL_VALUE(PF_Err_INTERNAL_STRUCT_DAMAGED, 512);
ZL_VALUE(PF_Err_BAD_CALLBACK_PARAM, 516);
ZL_VALUE(A_Err_NONE, 0);
ZL_VALUE(PF_OutFlag_NON_PARAM_VARY, 0x4);
ZL_VALUE(PF_OutFlag_DEEP_COLOR_AWARE, 0x2000000);
ZL_VALUE(PF_OutFlag2_I_USE_3D_CAMERA, 0x2);
ZL_VALUE(PF_OutFlag2_SUPPORTS_THREADED_RENDERING, 0x8000000);
ZL_VALUE(PF_Param_LAYER, 0);
ZL_VALUE(PF_Param_ANGLE, 3);
ZL_VALUE(PF_Param_CHECKBOX, 4);
ZL_VALUE(PF_Param_COLOR, 5);
ZL_VALUE(PF_Param_POINT, 6);
ZL_VALUE(PF_Param_POPUP, 7);
ZL_VALUE(PF_Param_FLOAT_SLIDER, 10);
ZL_VALUE(PF_Param_GROUP_START, 13);
ZL_VALUE(PF_Param_GROUP_END, 14);
ZL_VALUE(PF_ValueDisplayFlag_NONE, 0);
ZL_VALUE(PF_ValueDisplayFlag_PERCENT, 1);
ZL_VALUE(PF_PixelFormat_ARGB32, 0x62677261);
ZL_VALUE(PF_PixelFormat_ARGB64, 0x36316561);
ZL_VALUE(PF_PixelFormat_ARGB128, 0x32336561);
ZL_VALUE(AEGP_ObjectType_NONE, -1);
ZL_VALUE(AEGP_ObjectType_CAMERA, 2);
ZL_VALUE(AEGP_LayerFlag_NONE, 0);
ZL_VALUE(AEGP_LayerFlag_VIDEO_ACTIVE, 1);
ZL_VALUE(AEGP_LayerStream_ZOOM, 11);
ZL_VALUE(AEGP_LTimeMode_CompTime, 1);
ZL_VALUE(PF_MAX_EFFECT_PARAM_NAME_LEN, 31);
ZL_VALUE(PF_MAX_EFFECT_MSG_LEN, 255);
ZL_VALUE(PF_Stage_DEVELOP, 0);
ZL_VALUE(PF_VERSION(1, 2, 3, PF_Stage_RELEASE, 4), 0x00091E04u);
ZL_VALUE(PF_VERSION(9, 0, 0, PF_Stage_DEVELOP, 0), 0x04080000u);  // the major version's high bits

#if !defined(ZENTROLITH_REAL_AE_SDK)
// Our own declarations are checked whole: the fields the plug-in leaves alone are where the host's
// are too, so the simulated host fills the same bytes After Effects fills.
ZL_AT(PF_InData, quality, 192);
ZL_AT(PF_InData, version, 196);
ZL_AT(PF_InData, serial_num, 200);
ZL_AT(PF_InData, num_params, 208);
ZL_AT(PF_InData, reserved, 212);
ZL_AT(PF_InData, what_cpu, 216);
ZL_AT(PF_InData, what_fpu, 220);
ZL_AT(PF_InData, time_step, 228);
ZL_AT(PF_InData, total_time, 232);
ZL_AT(PF_InData, local_time_step, 236);
ZL_AT(PF_InData, field, 244);
ZL_AT(PF_InData, shutter_angle, 248);
ZL_AT(PF_InData, width, 252);
ZL_AT(PF_InData, height, 256);
ZL_AT(PF_InData, extent_hint, 260);
ZL_AT(PF_InData, output_origin_x, 276);
ZL_AT(PF_InData, output_origin_y, 280);
ZL_AT(PF_InData, pixel_aspect_ratio, 300);
ZL_AT(PF_InData, in_flags, 308);
ZL_AT(PF_InData, global_data, 312);
ZL_AT(PF_InData, sequence_data, 320);
ZL_AT(PF_InData, frame_data, 328);
ZL_AT(PF_InData, start_sampL, 336);
ZL_AT(PF_InData, dur_sampL, 340);
ZL_AT(PF_InData, total_sampL, 344);
ZL_AT(PF_InData, src_snd, 352);
ZL_AT(PF_InData, pre_effect_source_origin_x, 392);
ZL_AT(PF_InData, pre_effect_source_origin_y, 396);
ZL_AT(PF_InData, shutter_phase, 400);
ZL_SIZE(PF_SpecVersion, 4);
ZL_SIZE(PF_LRect, 16);
ZL_SIZE(PF_SoundWorld, 32);
ZL_AT(PF_SoundWorld, num_samples, 16);
ZL_AT(PF_SoundWorld, dataP, 24);

ZL_SLOT(PF_InteractCallbacks, checkout_param, 0);
ZL_SLOT(PF_InteractCallbacks, checkin_param, 1);
ZL_SLOT(PF_InteractCallbacks, abort, 3);
ZL_SLOT(PF_InteractCallbacks, progress, 4);
ZL_SLOT(PF_InteractCallbacks, register_ui, 5);
ZL_SLOT(PF_InteractCallbacks, get_audio_data, 8);
ZL_SLOT(PF_InteractCallbacks, reserved_str, 9);
ZL_SLOT(PF_InteractCallbacks, reserved, 12);

ZL_AT(PF_UtilCallbacks, colorCB, 368);
ZL_AT(PF_UtilCallbacks, reserved_callbacks2, 432);
ZL_AT(PF_UtilCallbacks, reserved, 544);
ZL_AT(PF_ANSICallbacks, acos, 144);
ZL_AT(PF_ANSICallbacks, reserved, 152);
ZL_SLOT(PF_ANSICallbacksSuite1, strcpy, 16);
ZL_SLOT(PF_ANSICallbacksSuite1, acos, 18);

ZL_AT(PF_OutData, name, 4);
ZL_AT(PF_OutData, global_data, 40);
ZL_AT(PF_OutData, sequence_data, 56);
ZL_AT(PF_OutData, flat_sdata_size, 64);
ZL_AT(PF_OutData, frame_data, 72);
ZL_AT(PF_OutData, width, 80);
ZL_AT(PF_OutData, height, 84);
ZL_AT(PF_OutData, origin, 88);
ZL_AT(PF_OutData, start_sampL, 356);
ZL_AT(PF_OutData, dur_sampL, 360);
ZL_AT(PF_OutData, dest_snd, 368);

ZL_AT(PF_LayerDef, world_flags, 16);
ZL_AT(PF_LayerDef, extent_hint, 44);
ZL_AT(PF_LayerDef, platform_ref, 64);
ZL_AT(PF_LayerDef, reserved_long1, 72);
ZL_AT(PF_LayerDef, reserved_long4, 80);
ZL_AT(PF_LayerDef, pix_aspect_ratio, 88);
ZL_AT(PF_LayerDef, reserved_long2, 96);
ZL_AT(PF_LayerDef, origin_x, 104);
ZL_AT(PF_LayerDef, origin_y, 108);
ZL_AT(PF_LayerDef, reserved_long3, 112);
ZL_AT(PF_LayerDef, dephault, 116);

ZL_AT(PF_ParamDef, ui_flags, 4);
ZL_AT(PF_ParamDef, ui_width, 8);
ZL_AT(PF_ParamDef, ui_height, 10);
ZL_AT(PF_ParamDef, unused, 52);
ZL_AT(PF_FloatSliderDef, phase, 8);
ZL_AT(PF_FloatSliderDef, value_desc, 16);
ZL_AT(PF_FloatSliderDef, fs_flags, 72);
ZL_AT(PF_AngleDef, valid_min, 8);
ZL_AT(PF_AngleDef, valid_max, 12);
ZL_AT(PF_CheckBoxDef, reserved, 5);
ZL_AT(PF_CheckBoxDef, reserved1, 6);
ZL_AT(PF_PointDef, reserved, 8);

ZL_AT(AEGP_StreamVal2, four_d, 0);
ZL_SIZE(AEGP_ColorVal, 32);

ZL_VALUE(kSPNoError, 0);
ZL_VALUE(kSPSuiteNotFoundError, 0x53214664);
#endif
