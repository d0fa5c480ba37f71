/*
 * Turns the command line into RenderOptions, lists the effect's declared controls, and applies
 * NAME=VALUE settings to a parameter array. parseRenderOptions reads options in order and checks
 * each value as it goes, then checks the camera target against the camera position once all
 * options are in. describeControls flattens the declared parameters and notes the group each sits
 * in. applyControlSetting finds a control by name or Group/Name, and setControlValue parses and
 * range-checks the text for the control's type. placeCamera turns the camera options into a matrix
 * and zoom in the host's composition. parseRenderOptions and applyControlSetting answer an empty
 * string or one line saying what is wrong.
 */
#include "render_options.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "sim_comp.h"

#ifndef ZENTROLITH_PLUGIN_PATH
// The module path used unless the build defines one or --plugin is given.
#define ZENTROLITH_PLUGIN_PATH "Zentrolith.so"
#endif

namespace {

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace((unsigned char)s[b])) ++b;
    while (e > b && std::isspace((unsigned char)s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

// A whole decimal number, or nothing.
std::optional<double> parseNumber(const std::string& text) {
    const std::string t = trim(text);
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(t.c_str(), &end);
    // Trailing text, overflow, inf and nan are refused: "12px" and "1e999" give nothing, and an
    // underflow that sets ERANGE is refused too.
    if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Comma-separated numbers, exactly count of them.
std::optional<std::vector<double>> parseNumbers(const std::string& text, size_t count) {
    std::vector<double> values;
    std::stringstream in(text);
    std::string part;
    // getline produces no field after a trailing comma, so "1,2,3," counts three; an empty middle
    // field, as in "1,,3", fails parseNumber.
    while (std::getline(in, part, ',')) {
        const auto v = parseNumber(part);
        if (!v) return std::nullopt;
        values.push_back(*v);
    }
    if (values.size() != count) return std::nullopt;
    return values;
}

std::optional<int> parseWhole(const std::string& text, int lo, int hi) {
    const auto v = parseNumber(text);
    // The test happens in double before the cast: 2.5 and 1e10 are refused.
    if (!v || *v != std::floor(*v) || *v < lo || *v > hi) return std::nullopt;
    return (int)*v;
}

// A whole number of an option from lo to hi: an empty string, or what is wrong with it, telling a
// malformed number from one outside the range.
std::string readWhole(const std::string& what, const std::string& text, int lo, int hi, int& out) {
    const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
    const auto v = parseNumber(text);
    // For --size width, "2.5" gets the malformed message and "0" the range message.
    if (!v || *v != std::floor(*v)) return "malformed " + what + " '" + text + "': expected a whole number from " + range;
    if (*v < lo || *v > hi) return what + " " + text + " is outside its range " + range;
    out = (int)*v;
    return "";
}

const char* typeName(PF_ParamType type) {
    switch (type) {
        case PF_Param_FLOAT_SLIDER: return "slider";
        case PF_Param_POPUP: return "popup";
        case PF_Param_COLOR: return "color";
        case PF_Param_ANGLE: return "angle";
        case PF_Param_CHECKBOX: return "checkbox";
        case PF_Param_POINT: return "point";
        default: return "other";
    }
}

std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The shortest text that reads back as the same float: a limit typed as it is printed is the limit.
std::string floatNumber(float v) {
    char buf[64];
    // Tries 6 to 9 significant digits, and 9 always reads back as the same float, so the loop ends
    // with a usable text: 0.1f prints as 0.1 at 6 digits.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (std::strtof(buf, nullptr) == v) break;
    }
    return buf;
}

// The float nearest v, infinite beyond the float range: a value as a control of 32-bit float limits,
// or the effect, takes it. A slider's value is compared with its limits so (0.1 is the float nearest
// 0.1, not below it).
float nearestFloat(double v) {
    // Tested before the cast, since a double beyond the float range has no float to convert to.
    if (v > (double)FLT_MAX) return INFINITY;
    if (v < -(double)FLT_MAX) return -INFINITY;
    return (float)v;
}

// 16.16 fixed point: 65536 is 1.0, so 0x2D0000 is 45.
double fixedToDouble(PF_Fixed v) { return v / 65536.0; }

std::vector<std::string> splitChoices(const std::string& choices) {
    std::vector<std::string> items;
    std::stringstream in(choices);
    std::string item;
    while (std::getline(in, item, '|')) items.push_back(item);
    return items;
}

std::string describeDefault(const ControlInfo& c) {
    const PF_ParamDef& d = c.def;
    switch (d.param_type) {
        case PF_Param_FLOAT_SLIDER: return floatNumber(d.u.fs_d.dephault);
        case PF_Param_POPUP: {
            const auto items = splitChoices(c.popupChoices);
            // Popup values count from 1; a default outside the choices prints as its number.
            const int i = d.u.pd.dephault - 1;
            return i >= 0 && i < (int)items.size() ? items[i] : number(d.u.pd.dephault);
        }
        case PF_Param_COLOR: {
            char buf[16];
            // Only red, green and blue are shown; alpha is left out.
            std::snprintf(buf, sizeof buf, "#%02x%02x%02x", d.u.cd.dephault.red, d.u.cd.dephault.green,
                          d.u.cd.dephault.blue);
            return buf;
        }
        case PF_Param_ANGLE: return number(fixedToDouble(d.u.ad.dephault));
        case PF_Param_CHECKBOX: return d.u.bd.dephault ? "on" : "off";
        case PF_Param_POINT:
            // The stored default point is printed as a percentage of the layer on each axis.
            return number(fixedToDouble(d.u.td.x_dephault)) + "%," + number(fixedToDouble(d.u.td.y_dephault)) + "%";
        default: return "";
    }
}

std::string describeRange(const ControlInfo& c) {
    const PF_ParamDef& d = c.def;
    if (d.param_type == PF_Param_FLOAT_SLIDER)
        return floatNumber(d.u.fs_d.valid_min) + " to " + floatNumber(d.u.fs_d.valid_max);
    if (d.param_type == PF_Param_POPUP) return c.popupChoices;
    return "";
}

// The largest magnitude a 16.16 fixed-point value holds.
constexpr double kFixedLimit = 32767.0;

// The values a control takes, as a person types them.
std::string acceptedForm(const ControlInfo& c, const LayerScale& layer) {
    switch (c.def.param_type) {
        case PF_Param_FLOAT_SLIDER: return "a number from " + describeRange(c);
        case PF_Param_POPUP: return "one of " + c.popupChoices;
        case PF_Param_COLOR: return "#rrggbb or r,g,b from 0 to 255";
        case PF_Param_ANGLE: return "degrees between -32767 and 32767";
        case PF_Param_CHECKBOX: return "on or off";
        case PF_Param_POINT: {
            // The host hands points over at the render's resolution, in 16.16 fixed point.
            const std::string limit = number(kFixedLimit * layer.downsample);
            return "X,Y in pixels or X%,Y% of the layer, each between -" + limit + " and " + limit + " pixels";
        }
        default: return "nothing: it cannot be set";
    }
}

std::string invalid(const ControlInfo& c, const std::string& value, const LayerScale& layer) {
    return "invalid value '" + value + "' for \"" + c.name + "\": expected " + acceptedForm(c, layer);
}

std::string outOfRange(const ControlInfo& c, const std::string& value, const std::string& range) {
    return "value " + value + " for \"" + c.name + "\" is outside its valid range " + range;
}

std::optional<PF_Pixel> parseColor(const std::string& text) {
    const std::string t = trim(text);
    // #rrggbb must be exactly seven characters, and each pair is tested as hex so strtoul cannot
    // stop early; alpha is always 255, so "#ff8000" gives 255,255,128,0.
    if (t.size() == 7 && t[0] == '#') {
        unsigned rgb[3];
        for (int i = 0; i < 3; ++i) {
            const std::string hex = t.substr(1 + 2 * i, 2);
            if (!std::isxdigit((unsigned char)hex[0]) || !std::isxdigit((unsigned char)hex[1])) return std::nullopt;
            rgb[i] = (unsigned)std::strtoul(hex.c_str(), nullptr, 16);
        }
        return PF_Pixel{255, (A_u_char)rgb[0], (A_u_char)rgb[1], (A_u_char)rgb[2]};
    }
    // Otherwise three whole numbers from 0 to 255: "255,128,0" is the same colour.
    const auto v = parseNumbers(t, 3);
    if (!v) return std::nullopt;
    for (double c : *v)
        if (c < 0 || c > 255 || c != std::floor(c)) return std::nullopt;
    return PF_Pixel{255, (A_u_char)(*v)[0], (A_u_char)(*v)[1], (A_u_char)(*v)[2]};
}

// One coordinate of a point at the render's resolution: composition pixels, or a percentage of the
// layer's side as the listing shows the default.
std::optional<double> pointCoordinate(const std::string& text, int layerSide, int downsample) {
    const std::string t = trim(text);
    // A percentage of the layer's side, or pixels divided by the downsample factor: "50%" of a
    // 1920 side is 960, and 1000 pixels at downsample 2 is 500.
    if (!t.empty() && t.back() == '%') {
        const auto percent = parseNumber(t.substr(0, t.size() - 1));
        if (!percent) return std::nullopt;
        return *percent / 100.0 * layerSide;
    }
    const auto pixels = parseNumber(t);
    if (!pixels) return std::nullopt;
    return *pixels / downsample;
}

// 16.16 fixed point of a value that fits it.
std::optional<PF_Fixed> toFixed16(double v) {
    // Written so that nan fails too; the limit is exclusive, and 1.5 becomes 98304.
    if (!(std::fabs(v) < kFixedLimit)) return std::nullopt;
    return (PF_Fixed)std::lround(v * 65536.0);
}

// The effect takes the camera's zoom as a float and reckons the angle of view from it as
// 2 atan(width / (2 zoom)): at most kMinZoom it falls back to its own default view, and above
// kMaxZoom twice the zoom is no longer a float, which leaves no angle at all.
constexpr float kMinZoom = 0.001f;
constexpr float kMaxZoom = FLT_MAX / 2;

std::array<double, 3> cameraPosition(const RenderOptions& o) {
    // A missing camera position is the origin.
    return o.cameraPos.value_or(std::array<double, 3>{0, 0, 0});
}

// How far the camera's target lies from it: the length of the view direction before it is made a
// unit vector.
double viewLength(const std::array<double, 3>& pos, const std::array<double, 3>& target) {
    return std::hypot(target[0] - pos[0], target[1] - pos[1], target[2] - pos[2]);
}

std::string triple(const std::array<double, 3>& v) { return number(v[0]) + "," + number(v[1]) + "," + number(v[2]); }

}  // namespace

std::string parseRenderOptions(int argc, char** argv, RenderOptions& o) {
    // Set first so a later --plugin replaces it.
    o.pluginPath = ZENTROLITH_PLUGIN_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it; false when the option is the last argument.
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (arg == "--list-params") {
            o.listParams = true;
        } else if (arg == "--gpu") {
            o.gpu = true;
        } else if (arg == "-o" || arg == "--output") {
            const std::string earlier = o.outputPath;
            if (!value(o.outputPath)) return arg + " needs a file name";
            if (o.outputPath.empty()) return arg + " '' names no file";
            // A second -o is refused only after its value is read, so both names appear in the
            // message.
            if (!earlier.empty()) return "-o given twice ('" + earlier + "' and '" + o.outputPath + "'): one frame per run";
        } else if (arg == "--input") {
            // A repeated --input or --plugin simply replaces the earlier value.
            if (!value(o.inputPath)) return "--input needs a file name";
            if (o.inputPath.empty()) return "--input '' names no file";
        } else if (arg == "--plugin") {
            if (!value(o.pluginPath)) return "--plugin needs a path";
            if (o.pluginPath.empty()) return "--plugin '' names no module";
        } else if (arg == "--set") {
            if (!value(v)) return "--set needs NAME=VALUE";
            const size_t eq = v.find('=');
            // Split at the first =, so a value may itself contain =; an empty name is refused,
            // while an empty value is passed on for the control to judge.
            if (eq == std::string::npos || trim(v.substr(0, eq)).empty())
                return "malformed --set '" + v + "': expected NAME=VALUE";
            o.settings.push_back({trim(v.substr(0, eq)), trim(v.substr(eq + 1))});
        } else if (arg == "--size") {
            if (!value(v)) return "--size needs WxH";
            // Split at the first lowercase x: "1920x1080" gives 1920 and 1080, and "1920X1080" is
            // malformed.
            const size_t x = v.find('x');
            if (x == std::string::npos) return "malformed --size '" + v + "': expected WxH, e.g. 1920x1080";
            std::string error = readWhole("--size width", v.substr(0, x), 1, kMaxImageSide, o.width);
            // The height is read only once the width is accepted, so only the first fault is
            // reported.
            if (error.empty()) error = readWhole("--size height", v.substr(x + 1), 1, kMaxImageSide, o.height);
            if (!error.empty()) return error;
            o.sizeGiven = true;
        } else if (arg == "--depth") {
            if (!value(v)) return "--depth needs 8, 16 or 32";
            if (v == "8") o.depth = PixelDepth::Bits8;
            else if (v == "16") o.depth = PixelDepth::Bits16;
            else if (v == "32") o.depth = PixelDepth::Float;
            else return "unknown --depth '" + v + "': expected 8, 16 or 32";
            // Recorded so an .exr output name chooses float only when --depth was left out.
            o.depthGiven = true;
        } else if (arg == "--downsample") {
            if (!value(v)) return "--downsample needs a factor";
            const std::string error = readWhole("--downsample", v, 1, 64, o.downsample);
            if (!error.empty()) return error;
        } else if (arg == "--camera-pos" || arg == "--camera-target") {
            if (!value(v)) return arg + " needs X,Y,Z";
            const auto xyz = parseNumbers(v, 3);
            if (!xyz) return "malformed " + arg + " '" + v + "': expected X,Y,Z";
            (arg == "--camera-pos" ? o.cameraPos : o.cameraTarget) = std::array<double, 3>{(*xyz)[0], (*xyz)[1], (*xyz)[2]};
        } else if (arg == "--zoom") {
            if (!value(v)) return "--zoom needs a value";
            const auto z = parseNumber(v);
            if (!z) return "malformed --zoom '" + v + "': expected a number above " + floatNumber(kMinZoom);
            // Compared as the float the effect takes it as.
            const float zf = nearestFloat(*z);
            // Negated so nan fails; kMinZoom is excluded and kMaxZoom allowed. 0.001 is refused
            // because it becomes the same float as kMinZoom.
            if (!(zf > kMinZoom) || zf > kMaxZoom)
                return "--zoom " + v + " is outside its range (above " + floatNumber(kMinZoom) + ", at most " +
                       floatNumber(kMaxZoom) + ")";
            // The double is kept, not the float used for the check.
            o.zoom = *z;
        } else {
            return "unknown option '" + arg + "'";
        }
    }
    // Checked after every option is read, so --camera-pos may come after --camera-target.
    if (o.cameraTarget) {
        const std::array<double, 3> pos = cameraPosition(o);
        const double reach = viewLength(pos, *o.cameraTarget);
        if (reach == 0)
            return "--camera-target " + triple(*o.cameraTarget) + " is where the camera is: it gives no direction to look in";
        // The length is infinite when a coordinate difference itself overflows, for example 1e308
        // against -1e308.
        if (!std::isfinite(reach))
            return "--camera-target " + triple(*o.cameraTarget) + " is too far from the camera at " + triple(pos) +
                   " to give a direction";
    }
    // An OpenEXR file holds float frames: its name asks for them unless --depth says otherwise.
    if (!o.depthGiven && isExrName(o.outputPath)) o.depth = PixelDepth::Float;
    return "";
}

std::vector<ControlInfo> describeControls(const std::vector<simhost::DeclaredParam>& declared) {
    std::vector<ControlInfo> controls;
    std::string group;
    for (size_t i = 0; i < declared.size(); ++i) {
        const PF_ParamDef& d = declared[i].def;
        // Group markers are not controls: a start names the group for the controls that follow,
        // and an end clears it instead of going back to any enclosing group.
        if (d.param_type == PF_Param_GROUP_START) {
            group = d.name;
            continue;
        }
        if (d.param_type == PF_Param_GROUP_END) {
            group.clear();
            continue;
        }
        // index is taken from the definition's id, not from its position in declared.
        controls.push_back({(size_t)d.uu.id, group, d.name, d, declared[i].popupChoices});
    }
    return controls;
}

std::string formatControlList(const std::vector<ControlInfo>& controls) {
    std::string out;
    char line[256];
    // Fixed column widths: a longer name pushes the rest of its row right, and a line past 255
    // characters is cut short.
    std::snprintf(line, sizeof line, "%-16s %-22s %-9s %-12s %s\n", "GROUP", "NAME", "TYPE", "DEFAULT", "VALID");
    out += line;
    for (const ControlInfo& c : controls) {
        std::snprintf(line, sizeof line, "%-16s %-22s %-9s %-12s %s\n", c.group.c_str(), c.name.c_str(),
                      typeName(c.def.param_type), describeDefault(c).c_str(), describeRange(c).c_str());
        out += line;
    }
    return out;
}

namespace {

// Sets one control's value, checked against its definition.
std::string setControlValue(const ControlInfo& c, const std::string& value, const LayerScale& layer,
                            simhost::ParamArray& params) {
    switch (c.def.param_type) {
        case PF_Param_FLOAT_SLIDER: {
            const auto v = parseNumber(value);
            if (!v) return invalid(c, value, layer);
            const float f = nearestFloat(*v);
            // Compared as the float the effect keeps, while the double itself is passed to
            // setFloatValue.
            if (f < c.def.u.fs_d.valid_min || f > c.def.u.fs_d.valid_max)
                return outOfRange(c, value, describeRange(c));
            simhost::setFloatValue(params, c.index, *v);
            return "";
        }
        case PF_Param_POPUP: {
            const auto items = splitChoices(c.popupChoices);
            // A choice name, in any case, is tried first, then a 1-based position: with
            // "Low|High", both "high" and "2" select 2.
            for (size_t i = 0; i < items.size(); ++i)
                if (lower(items[i]) == lower(value)) {
                    simhost::setPopup(params, c.index, (A_long)i + 1);
                    return "";
                }
            // With no choices the range is 1 to 0, so every number is refused.
            const auto n = parseWhole(value, 1, (int)items.size());
            if (!n) return invalid(c, value, layer);
            simhost::setPopup(params, c.index, *n);
            return "";
        }
        case PF_Param_COLOR: {
            const auto color = parseColor(value);
            if (!color) return invalid(c, value, layer);
            simhost::setColor(params, c.index, *color);
            return "";
        }
        case PF_Param_ANGLE: {
            const auto v = parseNumber(value);
            if (!v) return invalid(c, value, layer);
            const auto fixed = toFixed16(*v);
            // The angle is stored as 16.16 fixed point, so its magnitude must stay below 32767.
            if (!fixed) return outOfRange(c, value, "-32767 to 32767 degrees (exclusive)");
            simhost::setAngle(params, c.index, *fixed);
            return "";
        }
        case PF_Param_CHECKBOX: {
            const std::string v = lower(value);
            // Accepts on, true or 1 and off, false or 0, in any case.
            if (v == "on" || v == "true" || v == "1") simhost::setCheckbox(params, c.index, true);
            else if (v == "off" || v == "false" || v == "0") simhost::setCheckbox(params, c.index, false);
            else return invalid(c, value, layer);
            return "";
        }
        case PF_Param_POINT: {
            // Split at the first comma: "50%,25%" is half the layer's width and a quarter of its
            // height.
            const size_t comma = value.find(',');
            if (comma == std::string::npos) return invalid(c, value, layer);
            const auto xAt = pointCoordinate(value.substr(0, comma), layer.width, layer.downsample);
            const auto yAt = pointCoordinate(value.substr(comma + 1), layer.height, layer.downsample);
            if (!xAt || !yAt) return invalid(c, value, layer);
            const auto x = toFixed16(*xAt), y = toFixed16(*yAt);
            if (!x || !y) {
                // The limit is in full-resolution pixels: at downsample 4 it is 131068.
                const std::string limit = number(kFixedLimit * layer.downsample);
                return outOfRange(c, value, "-" + limit + " to " + limit + " pixels on each axis (exclusive)");
            }
            simhost::setPoint(params, c.index, *x, *y);
            return "";
        }
        default:
            return "control \"" + c.name + "\" cannot be set";
    }
}

}  // namespace

std::string applyControlSetting(const std::vector<ControlInfo>& controls, const ControlSetting& s,
                                const LayerScale& layer, simhost::ParamArray& params) {
    // "Group/Name" or a name alone.
    std::string group, name = s.name;
    // Only the first slash splits; group and name are trimmed, and matching ignores case.
    const size_t slash = s.name.find('/');
    if (slash != std::string::npos) group = trim(s.name.substr(0, slash)), name = trim(s.name.substr(slash + 1));
    std::vector<const ControlInfo*> found;
    for (const ControlInfo& c : controls)
        if (lower(c.name) == lower(name) && (group.empty() || lower(c.group) == lower(group))) found.push_back(&c);
    // The message repeats the name as typed, group included.
    if (found.empty()) return "unknown control \"" + s.name + "\" (see --list-params)";
    if (found.size() == 1) return setControlValue(*found.front(), s.value, layer, params);
    // A name used twice: the value decides when it fits only one of the two ("Color=#ff8000" is the
    // colour, "Color=50" the random colour's amount); otherwise the group must say.
    const ControlInfo* fits = nullptr;
    int fitting = 0;
    for (const ControlInfo* c : found) {
        // Each candidate is tried on a copy, so trying changes nothing; only a single fit is
        // applied to params.
        simhost::ParamArray scratch = params;
        if (setControlValue(*c, s.value, layer, scratch).empty()) fits = c, ++fitting;
    }
    if (fitting == 1) return setControlValue(*fits, s.value, layer, params);
    std::string options, forms;
    for (const ControlInfo* c : found) {
        options += (options.empty() ? "" : " or ") + c->group + "/" + c->name;
        forms += (forms.empty() ? "" : " nor ") + c->group + "/" + c->name + " (" + acceptedForm(*c, layer) + ")";
    }
    // No candidate accepts the value, so each one's accepted form is listed.
    if (fitting == 0) return "value '" + s.value + "' for \"" + s.name + "\" fits neither " + forms;
    // More than one candidate accepts it, so the user must name the group.
    return "control name \"" + s.name + "\" is used twice: say " + options;
}

void placeCamera(const RenderOptions& o, simhost::SimHost& host) {
    // With no camera option the host's composition is left as it is.
    if (!o.cameraPos && !o.cameraTarget && !o.zoom) return;
    const std::array<double, 3> pos = cameraPosition(o);
    // The camera looks along +z with +y down the image and +x to the right; without a target it looks
    // straight ahead. The command line refuses a target that gives no direction from the camera.
    double z[3] = {0, 0, 1};
    if (o.cameraTarget) {
        const std::array<double, 3>& target = *o.cameraTarget;
        const double zl = viewLength(pos, target);
        // A unit view direction; parseRenderOptions has already ensured the length is nonzero and
        // finite.
        for (int i = 0; i < 3; ++i) z[i] = (target[i] - pos[i]) / zl;
    }
    const double down[3] = {0, 1, 0};
    // x = down cross z is the image's right: for the default view along +z it is (1,0,0).
    double x[3] = {down[1] * z[2] - down[2] * z[1], down[2] * z[0] - down[0] * z[2], down[0] * z[1] - down[1] * z[0]};
    double xl = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    if (xl < 1e-12) x[0] = 1, x[1] = x[2] = 0, xl = 1;  // looking straight up or down
    for (double& c : x) c /= xl;
    // y = z cross x completes the frame; for the default view it is (0,1,0), down the image.
    const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    A_Matrix4 m = simhost::identityMatrix();
    // Rows 0 to 2 hold the right, down and view axes, and row 3 holds the position.
    for (int i = 0; i < 3; ++i) m.mat[0][i] = x[i], m.mat[1][i] = y[i], m.mat[2][i] = z[i], m.mat[3][i] = pos[i];
    // Without a zoom, the zoom that gives the effect's own default view of 60 degrees.
    const double zoom = o.zoom.value_or(o.width / (2.0 * std::tan(M_PI / 6)));
    host.comp.width = o.width;
    host.comp.height = o.height;
    // The camera sits on top of the layer the effect is applied to.
    host.comp.layers = {simhost::cameraLayer(m, zoom), simhost::SimLayer{}};
    // Index 1 is the plain layer after the camera at index 0.
    host.comp.effectLayer = 1;
}
