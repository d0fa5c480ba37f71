/*
 * Turns a byte string into one RenderCommand, renders it once through the loaded plug-in and
 * checks what came out. decodeRenderCommand reads a fixed header (flags, frame size, row padding,
 * format, three fault masks) and then field records until the bytes run out. runRenderCommand
 * rebuilds the composition, suite modes and call faults on the shared harness host, makes fresh
 * input and output worlds, applies the parameter values, sends the render and checks the rules in
 * a fixed order, answering the first one broken. openHarness must have succeeded first, since both
 * applyParam and the Max Elements clamp index harness.declared.
 */
#include "render_command.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "effect/effect_params.h"
#include "sim_params.h"

namespace render_fuzz {

namespace {

// Numbers that sit on the edges conversions care about.
constexpr double kInf = std::numeric_limits<double>::infinity();
// value() picks an entry by a byte modulo this array's length, so adding, removing or reordering
// entries changes what every stored corpus file decodes to.
const double kSpecialValues[] = {
    std::numeric_limits<double>::quiet_NaN(), kInf, -kInf, 0.0, -0.0, 1.0, -1.0, 0.5, 100.0,
    1e-30, 1e30, DBL_MAX, -DBL_MAX, DBL_MIN, 4.9406564584124654e-324, FLT_MAX, 3.5e38, -3.5e38,
    2147483648.0, -2147483649.0, 1e6, 1e9, 0.001, 0.0009, 1e-7, 10000.0, 50000.0, -10000.0,
    359.99, 720.0, 65536.0, 1e-45};

// The render suites by bit, and the host calls that can be made to fail.
struct SuiteName {
    const char* name;
    int32_t version;
};
// Entry i is bit i of missingSuites and nullSuites, so the order is part of the byte format.
// answeredFormat treats bit 0 as the world suite. With six entries, bits 6 and 7 of those bytes
// have no effect.
const SuiteName kRenderSuites[] = {
    {kPFWorldSuite, kPFWorldSuiteVersion2},         {kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1},
    {kAEGPLayerSuite, kAEGPLayerSuiteVersion9},    {kAEGPStreamSuite, kAEGPStreamSuiteVersion6},
    {kAEGPCompSuite, kAEGPCompSuiteVersion12},      {kAEGPItemSuite, kAEGPItemSuiteVersion9},
};
// Entry i is bit i of failingCalls, and all eight bits are used. answeredFormat relies on entry 0
// being PF_GetPixelFormat.
const char* const kFailingCalls[] = {
    "PF_GetPixelFormat",        "AEGP_GetLayerToWorldXform", "AEGP_GetNewStreamValue",
    "AEGP_GetItemDimensions",   "AEGP_GetEffectCamera",      "AEGP_ConvertEffectToCompTime",
    "AEGP_GetEffectLayer",      "AEGP_GetNewLayerStream"};

// Fields a record can set after the header: the parameters 1 to 53 first, then these.
enum Field : int {
    // Field values below FieldParamsEnd are a parameter index minus one. The 16 matrix fields
    // follow, then the single fields. FieldCount is the modulus applied to each record's first
    // byte.
    FieldParamsEnd = ParamCount - 1,
    // Element e lands in mat[e / 4][e % 4]; for example e = 6 is row 1, column 2.
    FieldMatrix = FieldParamsEnd,  // 16 elements, row by row
    FieldZoom = FieldMatrix + 16,
    FieldCompWidth,
    FieldCompHeight,
    FieldDownsampleX,
    FieldDownsampleY,
    FieldTime,
    FieldInputFill,
    FieldCount
};

// Reads the bytes in order; past the end every read gives zeros.
struct ByteReader {
    const uint8_t* data;
    size_t size;
    // Only moves forward; no read goes back, so each field consumes its bytes exactly once.
    size_t at = 0;

    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // Little-endian: bytes 01 02 03 04 give 0x04030201. Past the end, the missing bytes count as
    // zero.
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
        return v;
    }
    // Low byte first, then reinterpreted as signed, so FF FF gives -1 and 00 80 gives -32768.
    int16_t i16() {
        const unsigned low = byte();
        const unsigned high = byte();
        return static_cast<int16_t>(low | (high << 8));
    }
    // Uses one selector byte plus 2 or 4 more, so a record's length depends on its own bytes.
    A_long whole() {
        // Mostly small numbers, which reach the interesting items; sometimes any 32 bits.
        return byte() % 2 == 0 ? static_cast<A_long>(i16()) : static_cast<A_long>(u32());
    }
    // Selects one of four kinds by a byte. Case 0 gives any 64 bits as a double, NaN payloads and
    // subnormals included. Case 1 gives a whole number in -32768..32767. Case 2 gives an edge
    // value. The default case gives a hundredth step in -327.68..327.67. These cases consume 9, 3,
    // 2 and 3 bytes.
    double value() {
        switch (byte() % 4) {
            case 0: {
                uint64_t bits = u32();
                bits |= static_cast<uint64_t>(u32()) << 32;
                double v;
                std::memcpy(&v, &bits, sizeof v);
                return v;
            }
            case 1:
                return i16();
            case 2:
                return kSpecialValues[byte() % (sizeof kSpecialValues / sizeof kSpecialValues[0])];
            default:
                return i16() / 100.0;
        }
    }
};

// Any code other than the two named ones, including arbitrary codes from the header, gives 8-bit
// worlds.
simhost::PixelDepth depthOf(PF_PixelFormat code) {
    if (code == PF_PixelFormat_ARGB64) return simhost::PixelDepth::Bits16;
    if (code == PF_PixelFormat_ARGB128) return simhost::PixelDepth::Float;
    return simhost::PixelDepth::Bits8;
}

// v.index runs from 1 to FieldParamsEnd. It indexes params directly but declared at index - 1.
// Only the ParamValue member that matches the declared type is written, and any other parameter
// kind keeps its default.
void applyParam(const std::vector<simhost::DeclaredParam>& declared, simhost::ParamArray& params,
                const ParamValue& v) {
    PF_ParamDef& def = params[static_cast<size_t>(v.index)];
    switch (declared.at(static_cast<size_t>(v.index) - 1).def.param_type) {
        case PF_Param_FLOAT_SLIDER:
            def.u.fs_d.value = v.slider;
            break;
        case PF_Param_POPUP:
            def.u.pd.value = v.whole;
            break;
        case PF_Param_CHECKBOX:
            def.u.bd.value = v.whole;
            break;
        case PF_Param_ANGLE:
            def.u.ad.value = v.whole;
            break;
        case PF_Param_COLOR:
            def.u.cd.value = v.color;
            break;
        case PF_Param_POINT:
            def.u.td.x_value = v.x;
            def.u.td.y_value = v.y;
            break;
        default:
            break;
    }
}

// The layout the plug-in writes: the host's answer when it can be asked, else 8-bit.
PF_PixelFormat answeredFormat(const RenderCommand& c) {
    const bool suiteThere = (c.missingSuites & 1) == 0 && (c.nullSuites & 1) == 0;
    const bool callWorks = (c.failingCalls & 1) == 0;
    return suiteThere && callWorks ? c.formatCode : PF_PixelFormat_ARGB32;
}

// Writes only width times bytes-per-pixel bytes per row, so row padding keeps whatever makeWorld
// put there. A negative rowbytes (bottom-up) walks backwards from data. Example: seed 1, row 0,
// byte 2 gives 31 + 34 = 65.
void fillInput(simhost::SimWorld& input, uint8_t seed) {
    const size_t bytes = static_cast<size_t>(input.def.width) * simhost::bytesPerPixel(input.depth);
    for (A_long y = 0; y < input.def.height; ++y) {
        unsigned char* row =
            static_cast<unsigned char*>(input.def.data) + static_cast<int64_t>(y) * input.def.rowbytes;
        for (size_t i = 0; i < bytes; ++i)
            row[i] = static_cast<unsigned char>(seed * 31u + i * 17u + static_cast<unsigned>(y) * 7u);
    }
}

template <typename T>
std::string describePixel(A_long x, A_long y, const T& a, const T& r, const T& g, const T& b) {
    std::ostringstream s;
    // The unary plus makes 8-bit channels print as numbers rather than characters.
    s << "pixel (" << x << ", " << y << ") is not a shaded pixel: argb " << +a << " " << +r << " "
      << +g << " " << +b;
    return s.str();
}

// Alpha in 0..1 and each colour in 0..alpha, in the units of the layout.
std::string checkShadedPixels(const simhost::SimWorld& output, PF_PixelFormat layout) {
    const PF_LayerDef& w = output.def;
    for (A_long y = 0; y < w.height; ++y) {
        const char* row = static_cast<const char*>(w.data) + static_cast<int64_t>(y) * w.rowbytes;
        for (A_long x = 0; x < w.width; ++x) {
            if (layout == PF_PixelFormat_ARGB128) {
                const PF_PixelFloat& p = reinterpret_cast<const PF_PixelFloat*>(row)[x];
                const bool ok = p.alpha >= 0.0f && p.alpha <= 1.0f && p.red >= 0.0f && p.red <= p.alpha &&
                                p.green >= 0.0f && p.green <= p.alpha && p.blue >= 0.0f && p.blue <= p.alpha;
                if (!ok) return describePixel(x, y, p.alpha, p.red, p.green, p.blue);
            } else if (layout == PF_PixelFormat_ARGB64) {
                const PF_Pixel16& p = reinterpret_cast<const PF_Pixel16*>(row)[x];
                const bool ok = p.alpha <= 32768 && p.red <= p.alpha && p.green <= p.alpha && p.blue <= p.alpha;
                if (!ok) return describePixel(x, y, p.alpha, p.red, p.green, p.blue);
            } else {
                const PF_Pixel8& p = reinterpret_cast<const PF_Pixel8*>(row)[x];
                const bool ok = p.red <= p.alpha && p.green <= p.alpha && p.blue <= p.alpha;
                if (!ok) return describePixel(x, y, p.alpha, p.red, p.green, p.blue);
            }
        }
    }
    return "";
}

void setUpComposition(simhost::SimHost& host, const RenderCommand& c) {
    simhost::SimComposition& comp = host.comp;
    // Resetting to a default composition keeps nothing from the previous command.
    comp = simhost::SimComposition{};
    comp.width = c.compWidth;
    comp.height = c.compHeight;
    simhost::SimLayer effectLayer;
    if (c.camera == RenderCommand::Camera::None) {
        comp.layers = {effectLayer};
        comp.effectLayer = 0;
        return;
    }
    // All three camera kinds add a camera layer at index 0 and move the effect layer to 1. Only
    // EffectCamera points the effect at it; the others leave -1.
    simhost::SimLayer camera = simhost::cameraLayer(c.cameraMatrix, c.zoom);
    camera.zoomReadable = c.zoomReadable;
    camera.transformReadable = c.camera != RenderCommand::Camera::UnreadableCamera;
    comp.layers = {camera, effectLayer};
    comp.effectLayer = 1;
    comp.effectCamera = c.camera == RenderCommand::Camera::EffectCamera ? 0 : -1;
}

void setUpSuites(simhost::SimHost& host, const RenderCommand& c) {
    for (size_t i = 0; i < sizeof kRenderSuites / sizeof kRenderSuites[0]; ++i) {
        simhost::SuiteMode mode = simhost::SuiteMode::Available;
        // When both bits are set, Missing wins over NullPointer.
        if (c.missingSuites & (1u << i))
            mode = simhost::SuiteMode::Missing;
        else if (c.nullSuites & (1u << i))
            mode = simhost::SuiteMode::NullPointer;
        host.suites().setMode(kRenderSuites[i].name, kRenderSuites[i].version, mode);
    }
    for (size_t i = 0; i < sizeof kFailingCalls / sizeof kFailingCalls[0]; ++i)
        host.faults.failCall(kFailingCalls[i], (c.failingCalls & (1u << i)) ? A_Err_GENERIC : A_Err_NONE);
}

}  // namespace

// Missing bytes read as zero, so an empty input gives a CPU, top-down, uncamera'd 0 by 0 ARGB32
// frame with no faults and no records. The header takes 9 bytes, or 13 when the format is read
// raw.
RenderCommand decodeRenderCommand(const uint8_t* data, size_t size) {
    ByteReader in{data, size};
    RenderCommand c;
    c.cameraMatrix = simhost::identityMatrix();

    const uint8_t flags = in.byte();
    // Bit 0 selects the path and bit 1 bottom-up. Bits 2-3 select any of the four Camera values.
    // Bit 4 set hides the zoom. Bits 5-7 are unused.
    c.path = (flags & 1) ? render_paths::Path::Gpu : render_paths::Path::Cpu;
    c.bottomUp = (flags & 2) != 0;
    c.camera = static_cast<RenderCommand::Camera>((flags >> 2) & 3);
    c.zoomReadable = (flags & 16) == 0;
    // Sides run 0..8, so empty frames are reachable.
    c.width = in.byte() % (kMaxSide + 1);
    c.height = in.byte() % (kMaxSide + 1);
    c.rowPadding = 4 * (in.byte() % 16);  // whole floats, so that every layout stays aligned
    switch (in.byte() % 4) {
        case 0:
            c.formatCode = PF_PixelFormat_ARGB32;
            break;
        case 1:
            c.formatCode = PF_PixelFormat_ARGB64;
            break;
        case 2:
            c.formatCode = PF_PixelFormat_ARGB128;
            break;
        default:
            // Four raw bytes, which may happen to equal one of the named codes.
            c.formatCode = static_cast<PF_PixelFormat>(in.u32());
            break;
    }
    c.missingSuites = in.byte();
    c.nullSuites = in.byte();
    c.failingCalls = in.byte();

    // done() is checked only before each record, so the last record may run past the end and read
    // zeros for the rest.
    while (!in.done()) {
        const int field = in.byte() % FieldCount;
        if (field < FieldParamsEnd) {
            ParamValue v;
            v.index = field + 1;
            v.slider = in.value();
            v.whole = in.whole();
            // A braced list evaluates its elements left to right, so the four bytes fill the
            // PF_Pixel members in declared order.
            v.color = PF_Pixel{in.byte(), in.byte(), in.byte(), in.byte()};
            v.x = in.whole();
            v.y = in.whole();
            c.params.push_back(v);
        } else if (field < FieldZoom) {
            const int element = field - FieldMatrix;
            c.cameraMatrix.mat[element / 4][element % 4] = in.value();
        } else if (field == FieldZoom) {
            c.zoom = in.value();
        } else if (field == FieldCompWidth) {
            c.compWidth = in.whole();
        } else if (field == FieldCompHeight) {
            c.compHeight = in.whole();
        } else if (field == FieldDownsampleX) {
            // The denominator comes from any 32 bits and may be zero.
            c.downsampleX = PF_RationalScale{in.whole(), in.u32()};
        } else if (field == FieldDownsampleY) {
            c.downsampleY = PF_RationalScale{in.whole(), in.u32()};
        } else if (field == FieldTime) {
            c.currentTime = in.whole();
            // A time scale of zero is reachable.
            c.timeScale = in.u32();
        } else {
            c.inputFill = in.byte();
        }
    }
    return c;
}

std::string openHarness(Harness& harness, const std::string& pluginPath) {
    const std::string error = render_paths::openRenderPaths(harness.host, pluginPath, harness.paths);
    // The declared parameters are read even when opening failed, but the count is only checked on
    // success. An open error takes precedence over a count mismatch.
    harness.declared = harness.host.record.declaredParams();
    if (error.empty() && harness.declared.size() != static_cast<size_t>(ParamCount - 1))
        return "the plug-in declared another number of parameters";
    return error;
}

void closeHarness(Harness& harness) { render_paths::closeRenderPaths(harness.host, harness.paths); }

std::string runRenderCommand(Harness& harness, const RenderCommand& c) {
    simhost::SimHost& host = harness.host;
    setUpComposition(host, c);
    setUpSuites(host, c);
    host.record.clearEvents();

    const simhost::PixelDepth depth = depthOf(c.formatCode);
    // For example, float pixels (16 bytes), width 3 and padding 8 give 56. Bottom-up passes -56 to
    // both worlds.
    const A_long pitch = c.width * static_cast<A_long>(simhost::bytesPerPixel(depth)) + c.rowPadding;
    auto input = simhost::makeWorld(depth, c.width, c.height, c.bottomUp ? -pitch : pitch);
    auto output = simhost::makeWorld(depth, c.width, c.height, c.bottomUp ? -pitch : pitch);
    input->formatCode = c.formatCode;
    fillInput(*input, c.inputFill);
    // This copy is compared after the render to detect any write into the input.
    const std::vector<unsigned char> inputBefore = input->memory;

    simhost::ParamArray params = simhost::defaultParamArray(harness.declared, input->def);
    // Values are applied in read order, so a later record for the same index overwrites an earlier
    // one.
    for (const ParamValue& v : c.params) applyParam(harness.declared, params, v);
    // Max Elements bounds the cells or lines each pixel examines. Beyond the control's own maximum,
    // which a host does not hand over, one render of 8 x 8 pixels can take minutes and the fuzzer
    // would stall; NaN, negatives and everything below the maximum go through unchanged.
    const double mostElements = harness.declared[ParamMaxElements - 1].def.u.fs_d.valid_max;
    double& maxElements = params[ParamMaxElements].u.fs_d.value;
    if (maxElements > mostElements) maxElements = mostElements;

    simhost::CommandRecords records = host.newRecords();
    records.in.downsample_x = c.downsampleX;
    records.in.downsample_y = c.downsampleY;
    records.in.current_time = c.currentTime;
    records.in.time_scale = c.timeScale;

    // The checks below run only when the render answered PF_Err_NONE, and the first broken rule is
    // the one answered.
    const PF_Err err =
        render_paths::sendRender(host, harness.paths, c.path, records, params.data(), &output->def);
    if (err != PF_Err_NONE) return "the render answered " + std::to_string(err);
    if (!simhost::paddingIntact(*output)) return "bytes outside the output's pixels were written";
    if (input->memory != inputBefore) return "the input layer was written";
    const std::string balance = host.suites().imbalance();
    if (!balance.empty()) return "suites not given back: " + balance;
    const std::vector<std::string> traps = host.record.trapHits();
    if (!traps.empty()) return "the plug-in called a slot the host does not serve: " + traps.front();
    // The shading rule applies only when Composite On Original is off.
    if (params[ParamCompositeOnOriginal].u.bd.value == 0) {
        // The plug-in writes the layout it was told of; 8-bit when the host could not tell it.
        return checkShadedPixels(*output, answeredFormat(c));
    }
    return "";
}

}  // namespace render_fuzz
