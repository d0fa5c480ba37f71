// The command line of zentrolith-render and the effect's controls as a person names them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "image_files.h"
#include "sim_host.h"
#include "sim_params.h"

struct ControlSetting {
    std::string name;   // as typed: "Spacing" or "Random/Scale"
    std::string value;  // as typed
};

struct RenderOptions {
    bool help = false;
    bool listParams = false;
    bool gpu = false;
    std::string pluginPath;
    std::string outputPath;
    std::string inputPath;
    int width = 1920, height = 1080;
    bool sizeGiven = false;
    PixelDepth depth = PixelDepth::Bits8;  // 32 (float) for an .exr output unless --depth is given
    bool depthGiven = false;
    int downsample = 1;
    std::optional<std::array<double, 3>> cameraPos, cameraTarget;
    std::optional<double> zoom;
    std::vector<ControlSetting> settings;
};

// Answers an empty string, or what is wrong with the command line.
std::string parseRenderOptions(int argc, char** argv, RenderOptions& options);

// One declared control with the group it sits in.
struct ControlInfo {
    size_t index;
    std::string group;
    std::string name;
    PF_ParamDef def;
    std::string popupChoices;  // '|'-separated, popups only
};

std::vector<ControlInfo> describeControls(const std::vector<simhost::DeclaredParam>& declared);
std::string formatControlList(const std::vector<ControlInfo>& controls);

// The layer the effect is applied to as the host hands it over: its size at the render's resolution
// and the factor that resolution is reduced by.
struct LayerScale {
    int width, height;
    int downsample;
};

// Sets one control in params, checking its name and its value against the control's definition.
// Point values are composition pixels or percentages of the layer; the host hands them over at the
// render's resolution.
std::string applyControlSetting(const std::vector<ControlInfo>& controls, const ControlSetting& setting,
                                const LayerScale& layer, simhost::ParamArray& params);

// Adds a camera layer to the composition when the command line asks for one (parseRenderOptions has
// refused a camera that forms no view).
void placeCamera(const RenderOptions& options, simhost::SimHost& host);
