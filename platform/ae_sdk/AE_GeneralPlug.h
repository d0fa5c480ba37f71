// Stand-in for the host's general plug-in (AEGP) interface: the handles, constants and suites through
// which an effect registers itself and reads its composition, layers and camera. The suite structs
// carry the SDK's names, whose number is the suite's generation; the version asked for is the value
// of the matching macro (AEGP_LayerSuite9 is acquired as version 15). Each table holds every slot up
// to the host's last, the functions this plug-in calls at the host's places and the others as
// reserved pointers (the comments say what the host keeps there).
#pragma once

#include "AE_Effect.h"

#pragma pack(push, 8)  // the host's packing, whatever the includer's (see A.h)

typedef A_long AEGP_PluginID;
typedef struct _AEGP_GlobalRefcon* AEGP_GlobalRefcon;
typedef struct _AEGP_Layer* AEGP_LayerH;
typedef struct _AEGP_Comp* AEGP_CompH;
typedef struct _AEGP_Item* AEGP_ItemH;
typedef struct _AEGP_StreamRef* AEGP_StreamRefH;

typedef A_long AEGP_ObjectType;
enum {
    AEGP_ObjectType_NONE = -1,
    AEGP_ObjectType_AV = 0,
    AEGP_ObjectType_LIGHT = 1,
    AEGP_ObjectType_CAMERA = 2,
    AEGP_ObjectType_TEXT = 3,
    AEGP_ObjectType_VECTOR = 4,
    AEGP_ObjectType_3D_MODEL = 5,
};

typedef A_long AEGP_LayerFlags;
enum {
    AEGP_LayerFlag_NONE = 0,
    AEGP_LayerFlag_VIDEO_ACTIVE = 0x1,
    AEGP_LayerFlag_AUDIO_ACTIVE = 0x2,
    AEGP_LayerFlag_LAYER_IS_3D = 0x800,
};

typedef A_long AEGP_LayerStream;
enum {
    AEGP_LayerStream_ANCHORPOINT = 0,
    AEGP_LayerStream_POSITION = 1,
    AEGP_LayerStream_ORIENTATION = 10,
    AEGP_LayerStream_ZOOM = 11,
    AEGP_LayerStream_DEPTH_OF_FIELD = 12,
    AEGP_LayerStream_FOCUS_DISTANCE = 13,
    AEGP_LayerStream_APERTURE = 14,
    AEGP_LayerStream_BLUR_LEVEL = 15,
};

// 16 bits wide: it is passed by value, so the width is part of the call.
typedef A_short AEGP_LTimeMode;
enum {
    AEGP_LTimeMode_LayerTime = 0,
    AEGP_LTimeMode_CompTime = 1,
};

typedef A_FpLong AEGP_OneDVal;
typedef struct {
    A_FpLong x, y;
} AEGP_TwoDVal;
typedef struct {
    A_FpLong x, y, z;
} AEGP_ThreeDVal;
typedef A_FpLong AEGP_FourDVal[4];
typedef struct {
    A_FpLong alphaF, redF, greenF, blueF;
} AEGP_ColorVal;

// A stream's value. The host writes whichever member the stream's type calls for, up to the whole
// union, so it is declared at the host's size even though the plug-in reads only one_d.
typedef union {
    AEGP_FourDVal four_d;
    AEGP_ThreeDVal three_d;
    AEGP_TwoDVal two_d;
    AEGP_OneDVal one_d;
    AEGP_ColorVal color;
    PF_Handle arbH;
    const struct _AEGP_MarkerVal* markerP;
    A_long layer_id;
    A_long mask_id;
    struct _AEGP_MaskOutline* mask;
    struct _AEGP_TextDocument* text_documentH;
} AEGP_StreamVal2;

// A stream's value at one time; disposed through the Stream suite.
typedef struct {
    AEGP_StreamRefH streamH;
    AEGP_StreamVal2 val;
} AEGP_StreamValue2;

#define kAEGPUtilitySuite "AEGP Utility Suite"
#define kAEGPUtilitySuiteVersion6 13

typedef struct AEGP_UtilitySuite6 {
    // Error reports, quiet-error brackets, undo groups and driver versions.
    void* reserved0_8[9];
    SPAPI A_Err (*AEGP_RegisterWithAEGP)(AEGP_GlobalRefcon global_refcon, const A_char* plugin_name,
                                         AEGP_PluginID* plugin_id);
    // Windows, palettes, ratio conversions, idle calls, console and log, scripting, activation,
    // platform references, fonts and plug-in paths.
    void* reserved10_32[23];
} AEGP_UtilitySuite6;

#define kAEGPPFInterfaceSuite "AEGP PF Interface Suite"
#define kAEGPPFInterfaceSuiteVersion1 1

typedef struct AEGP_PFInterfaceSuite1 {
    SPAPI A_Err (*AEGP_GetEffectLayer)(PF_ProgPtr effect_ref, AEGP_LayerH* layerPH);
    void* reserved1;  // the AEGP effect of an effect instance
    SPAPI A_Err (*AEGP_ConvertEffectToCompTime)(PF_ProgPtr effect_ref, A_long what_time,
                                                A_u_long time_scale, A_Time* comp_timePT);
    SPAPI A_Err (*AEGP_GetEffectCamera)(PF_ProgPtr effect_ref, const A_Time* comp_timePT,
                                        AEGP_LayerH* camera_layerPH);
    void* reserved4;  // the camera's matrix
} AEGP_PFInterfaceSuite1;

#define kAEGPLayerSuite "AEGP Layer Suite"
#define kAEGPLayerSuiteVersion9 15

typedef struct AEGP_LayerSuite9 {
    SPAPI A_Err (*AEGP_GetCompNumLayers)(AEGP_CompH compH, A_long* num_layersPL);
    SPAPI A_Err (*AEGP_GetCompLayerByIndex)(AEGP_CompH compH, A_long layer_indexL,
                                            AEGP_LayerH* layerPH);
    void* reserved2_5[4];  // active layer, index, source item and its id
    SPAPI A_Err (*AEGP_GetLayerParentComp)(AEGP_LayerH layerH, AEGP_CompH* compPH);
    void* reserved7_9[3];  // name, quality
    SPAPI A_Err (*AEGP_GetLayerFlags)(AEGP_LayerH layerH, AEGP_LayerFlags* layer_flagsP);
    // Flags, switches, times, offset, stretch, transfer mode, adding, ordering, masked bounds.
    void* reserved11_27[17];
    SPAPI A_Err (*AEGP_GetLayerObjectType)(AEGP_LayerH layerH, AEGP_ObjectType* object_type);
    // 2D/3D, activity, track mattes, time conversions, random values, layer id.
    void* reserved29_37[9];
    SPAPI A_Err (*AEGP_GetLayerToWorldXform)(AEGP_LayerH layerH, const A_Time* comp_timeP,
                                             A_Matrix4* transform);
    // Transform from a view, naming, parenting, deleting, duplicating, labels, sampling, mattes.
    void* reserved39_52[14];
} AEGP_LayerSuite9;

#define kAEGPStreamSuite "AEGP Stream Suite"
#define kAEGPStreamSuiteVersion6 11

typedef struct AEGP_StreamSuite6 {
    void* reserved0_2[3];  // legality, variation over time, interpolations
    SPAPI A_Err (*AEGP_GetNewLayerStream)(AEGP_PluginID aegp_plugin_id, AEGP_LayerH layerH,
                                          AEGP_LayerStream which_stream, AEGP_StreamRefH* streamPH);
    void* reserved4_6[3];  // effect and mask streams
    SPAPI A_Err (*AEGP_DisposeStream)(AEGP_StreamRefH streamH);
    void* reserved8_12[5];  // name, units, properties, time variation, type
    SPAPI A_Err (*AEGP_GetNewStreamValue)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH,
                                          AEGP_LTimeMode time_mode, const A_Time* timePT,
                                          A_Boolean pre_expressionB, AEGP_StreamValue2* valueP);
    SPAPI A_Err (*AEGP_DisposeStreamValue)(AEGP_StreamValue2* valueP);
    void* reserved15_22[8];  // setting values, expressions, duplicating, unique ids
} AEGP_StreamSuite6;

#define kAEGPCompSuite "AEGP Comp Suite"
#define kAEGPCompSuiteVersion12 26

typedef struct AEGP_CompSuite12 {
    void* reserved0;  // the composition of an item
    SPAPI A_Err (*AEGP_GetItemFromComp)(AEGP_CompH compH, AEGP_ItemH* itemPH);
    // Composition getters, setters and layer creators.
    void* reserved2_43[42];
} AEGP_CompSuite12;

#define kAEGPItemSuite "AEGP Item Suite"
#define kAEGPItemSuiteVersion9 14

typedef struct AEGP_ItemSuite9 {
    // Walking and selecting project items, their type, name, id, flags, proxy, folder, times.
    void* reserved0_15[16];
    SPAPI A_Err (*AEGP_GetItemDimensions)(AEGP_ItemH itemH, A_long* widthPL, A_long* heightPL);
    // Pixel aspect, deleting, folders, current time, comments, labels, views.
    void* reserved17_25[9];
} AEGP_ItemSuite9;

#pragma pack(pop)
