// Stand-in for the After Effects effect interface: our own declarations, under the SDK's names, of
// the part of it this plug-in uses. Included only through effect/ae_sdk.h (or by the simulated host).
#pragma once

#include <cstdint>

#include "A.h"
#include "SPBasic.h"

typedef float PF_FpShort;
typedef double PF_FpLong;
typedef A_long PF_Fixed;  // signed 16.16 fixed point
typedef A_long PF_Err;
typedef A_long PF_Cmd;
typedef A_Boolean PF_Boolean;
typedef A_long PF_ParamIndex;
typedef A_long PF_ParamValue;
typedef A_long PF_ParamType;
typedef A_long PF_ParamFlags;
typedef A_long PF_ParamUIFlags;
typedef A_long PF_OutFlags;
typedef A_long PF_OutFlags2;
typedef A_long PF_PixelFormat;
typedef void* PF_Handle;

// The host's handle for one running effect instance; opaque to the plug-in.
typedef struct _PF_ProgressInfo* PF_ProgPtr;

// 8-bit ARGB pixel; channels 0..255.
typedef struct {
    A_u_char alpha, red, green, blue;
} PF_Pixel;
typedef PF_Pixel PF_Pixel8;

// 16-bit ARGB pixel; channels 0..32768.
typedef struct {
    A_u_short alpha, red, green, blue;
} PF_Pixel16;

// 32-bit float ARGB pixel; channels unbounded.
typedef struct {
    PF_FpShort alpha, red, green, blue;
} PF_PixelFloat;
typedef PF_PixelFloat PF_Pixel32;

typedef void* PF_PixelPtr;

// A layer world: row 0 at data, rows rowbytes apart (signed).
typedef struct PF_LayerDef {
    PF_PixelPtr data;
    A_long rowbytes;
    A_long width;
    A_long height;
} PF_LayerDef;
typedef PF_LayerDef PF_EffectWorld;

// A frame-size reduction factor num / den (1/2 at half resolution).
typedef struct {
    A_long num;
    A_u_long den;
} PF_RationalScale;

// Pixel-format codes of a world: four characters packed big-end first.
enum {
    PF_PixelFormat_ARGB32 = 0x61726762,   // 'argb', 8 bits per channel
    PF_PixelFormat_ARGB64 = 0x61653136,   // 'ae16', 16 bits per channel
    PF_PixelFormat_ARGB128 = 0x61653332,  // 'ae32', 32-bit float per channel
};

#define PF_MAX_EFFECT_NAME_LEN 31
#define PF_MAX_EFFECT_PARAM_NAME_LEN 31
#define PF_MAX_EFFECT_MSG_LEN 255

// Commands the host sends to the entry point.
enum {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_UNUSED_0 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
};

enum {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_INVALID_CALLBACK = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
};

// Global flags answered at global setup.
enum {
    PF_OutFlag_NONE = 0,
    PF_OutFlag_NON_PARAM_VARY = 1L << 2,
    PF_OutFlag_DEEP_COLOR_AWARE = 1L << 25,
};
enum {
    PF_OutFlag2_NONE = 0,
    PF_OutFlag2_I_USE_3D_CAMERA = 1L << 1,
    PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 1L << 27,
};

// Development stages of the packed version.
enum {
    PF_Stage_DEVELOP = 0,
    PF_Stage_ALPHA = 1,
    PF_Stage_BETA = 2,
    PF_Stage_RELEASE = 3,
};

// The packed effect version: build in bits 0-8, stage in 9-10, bug-fix version in 11-14, minor
// version in 15-18, major version in 19-21 with its higher bits in 26-29.
#define PF_VERS_BUILD_BITS 0x1ffL
#define PF_VERS_BUILD_SHIFT 0
#define PF_VERS_STAGE_BITS 0x3L
#define PF_VERS_STAGE_SHIFT 9
#define PF_VERS_BUGFIX_BITS 0xfL
#define PF_VERS_BUGFIX_SHIFT 11
#define PF_VERS_SUBVERS_BITS 0xfL
#define PF_VERS_SUBVERS_SHIFT 15
#define PF_VERS_VERS_BITS 0x7L
#define PF_VERS_VERS_SHIFT 19
#define PF_VERS_VERS_HIGH_BITS 0xfL
#define PF_VERS_VERS_HIGH_SHIFT 26
#define PF_VERS_VERS_LOW_SHIFT 3
#define PF_VERSION(vers, subvers, bugvers, stage, build)                                         \
    (A_u_long)((((A_u_long)(((vers) >> PF_VERS_VERS_LOW_SHIFT) & PF_VERS_VERS_HIGH_BITS))       \
                << PF_VERS_VERS_HIGH_SHIFT) |                                                    \
               (((A_u_long)((vers) & PF_VERS_VERS_BITS)) << PF_VERS_VERS_SHIFT) |                \
               (((A_u_long)((subvers) & PF_VERS_SUBVERS_BITS)) << PF_VERS_SUBVERS_SHIFT) |       \
               (((A_u_long)((bugvers) & PF_VERS_BUGFIX_BITS)) << PF_VERS_BUGFIX_SHIFT) |         \
               (((A_u_long)((stage) & PF_VERS_STAGE_BITS)) << PF_VERS_STAGE_SHIFT) |             \
               (((A_u_long)((build) & PF_VERS_BUILD_BITS)) << PF_VERS_BUILD_SHIFT))

// Parameter type codes.
enum {
    PF_Param_LAYER = 0,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_COLOR = 5,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
};

enum {
    PF_ValueDisplayFlag_NONE = 0,
    PF_ValueDisplayFlag_PERCENT = 1,
};

// Float slider: the value is a double, the limits and default are floats.
typedef struct {
    PF_FpLong value;
    PF_FpLong phase;
    A_char value_desc[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
    PF_FpShort valid_min;
    PF_FpShort valid_max;
    PF_FpShort slider_min;
    PF_FpShort slider_max;
    PF_FpShort dephault;
    A_short precision;
    A_short display_flags;
    A_long fs_flags;
    PF_FpShort curve_tolerance;
} PF_FloatSliderDef;

// Popup: the value is the 1-based item number; the items are one '|'-separated string.
typedef struct {
    PF_ParamValue value;
    A_short num_choices;
    A_short dephault;
    union {
        A_long id;
        const A_char* namesptr;
    } u;
} PF_PopupDef;

typedef struct {
    PF_Pixel value;
    PF_Pixel dephault;
} PF_ColorDef;

// Angle in degrees, 16.16 fixed point.
typedef struct {
    PF_Fixed value;
    PF_Fixed dephault;
    PF_Fixed valid_min;
    PF_Fixed valid_max;
} PF_AngleDef;

typedef struct {
    PF_ParamValue value;
    PF_Boolean dephault;
    A_char reserved;
    A_short reserved1;
    union {
        A_long id;
        const A_char* nameptr;  // the label beside the box
    } u;
} PF_CheckBoxDef;

// Point: values in 16.16 pixels of the layer; defaults in 16.16 percent of the layer's size.
typedef struct {
    PF_Fixed x_value;
    PF_Fixed y_value;
    A_char reserved[3];
    PF_Boolean restrict_bounds;
    PF_Fixed x_dephault;
    PF_Fixed y_dephault;
} PF_PointDef;

typedef union {
    PF_LayerDef ld;
    PF_AngleDef ad;
    PF_CheckBoxDef bd;
    PF_ColorDef cd;
    PF_PointDef td;
    PF_PopupDef pd;
    PF_FloatSliderDef fs_d;
} PF_ParamDefUnion;

typedef struct PF_ParamDef {
    union {
        A_long id;
        A_long change_flags;
    } uu;
    PF_ParamUIFlags ui_flags;
    A_short ui_width;
    A_short ui_height;
    PF_ParamType param_type;
    A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
    PF_ParamFlags flags;
    A_long unused;
    PF_ParamDefUnion u;
} PF_ParamDef, *PF_ParamDefPtr, **PF_ParamList;

// The host's callbacks for the effect's parameters.
typedef struct {
    // index -1 appends the definition after those already added.
    PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
} PF_InteractCallbacks;

struct _PF_UtilCallbacks;

// What the host hands to every command.
typedef struct PF_InData {
    PF_InteractCallbacks inter;
    struct _PF_UtilCallbacks* utils;
    PF_ProgPtr effect_ref;
    A_long appl_id;  // the host application's four-character code
    A_long num_params;
    A_long current_time;
    A_long time_step;
    A_u_long time_scale;
    A_long width;
    A_long height;
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_Handle global_data;
    PF_Handle sequence_data;
    SPBasicSuite* pica_basicP;
} PF_InData;

// What a command answers to the host.
typedef struct PF_OutData {
    A_u_long my_version;
    A_char name[PF_MAX_EFFECT_NAME_LEN + 1];
    PF_Handle global_data;
    A_long num_params;
    PF_Handle sequence_data;
    A_long width;
    A_long height;
    PF_OutFlags out_flags;
    A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
    PF_OutFlags2 out_flags2;
} PF_OutData;
