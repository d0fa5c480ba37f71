// zentrolith-render: renders one frame of the effect by loading the plug-in module into the simulated
// host and sending it the commands After Effects sends (global setup, parameter setup, render,
// global setdown). The way to run the effect on a machine without After Effects.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frame_memory.h"
#include "image_files.h"
#include "metal_standin.h"
#include "render_options.h"
#include "sim_host.h"
#include "sim_params.h"
#include "sim_worlds.h"

namespace {

const char* kUsage =
    "usage: zentrolith-render [options] -o FILE\n"
    "Renders one frame of the Zentrolith effect through the plug-in module.\n"
    "\n"
    "  -o, --output FILE        the frame: .png (8- or 16-bit) or .exr (float)\n"
    "      --set NAME=VALUE     set a control by its name, e.g. \"Pattern Type=Dots\", \"Spacing=200\",\n"
    "                           \"Color=#ff8000\", \"Offset XY=960,540\" (pixels) or \"Offset XY=50%,50%\"\n"
    "                           (of the layer), \"Uniform Scale=off\";\n"
    "                           names used twice take their group: \"Random/Scale=50\"\n"
    "      --list-params        print the controls (group, name, type, default, valid range)\n"
    "      --size WxH           composition size in pixels (default 1920x1080, or the input's)\n"
    "      --depth 8|16|32      bits per channel of the frame (default 8, or 32 for .exr; 32 is float)\n"
    "      --downsample N       render at 1/N resolution, as the host does for previews\n"
    "      --camera-pos X,Y,Z   a camera layer at this position (default 0,0,0)\n"
    "      --camera-target X,Y,Z  the point it looks at (default straight ahead along +z)\n"
    "      --zoom Z             the camera's zoom in pixels, above 0.001 (default: a 60-degree view)\n"
    "      --input FILE         the layer under the effect (.png or .exr), for \"Composite on Original\"\n"
    "      --gpu                offer the frame to the GPU path (the stand-in device here)\n"
    "      --plugin PATH        the plug-in module (default: the one built with this tool)\n"
    "  -h, --help               this text\n";

// Every failure ends here: one line on standard error, exit code 2. Messages of the image libraries
// may hold line breaks; they become spaces.
[[noreturn]] void fail(const std::string& message) {
    std::string line = message;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "zentrolith-render: %s\n", line.c_str());
    std::exit(2);
}

// What the frame needs, once its size is known: the message when memory runs out after all.
std::string frameNeed;

simhost::PixelDepth hostDepth(PixelDepth d) {
    return d == PixelDepth::Bits8 ? simhost::PixelDepth::Bits8
           : d == PixelDepth::Bits16 ? simhost::PixelDepth::Bits16
                                     : simhost::PixelDepth::Float;
}

// Copies an image into a host world of the same depth, or the world's pixels out of it.
void copyIntoWorld(const HostImage& image, simhost::SimWorld& world, int step) {
    const int bpp = bytesPerPixel(image.depth);
    for (int y = 0; y < world.def.height; ++y)
        for (int x = 0; x < world.def.width; ++x)
            std::memcpy(world.pixel<char>(0, y) + (size_t)x * bpp,
                        image.bytes.data() + ((size_t)(y * step) * image.width + (size_t)x * step) * bpp, bpp);
}

HostImage imageFromWorld(const simhost::SimWorld& world, PixelDepth depth) {
    HostImage image;
    image.width = world.def.width;
    image.height = world.def.height;
    image.depth = depth;
    const size_t rowBytes = (size_t)image.width * bytesPerPixel(depth);
    image.bytes.resize(rowBytes * image.height);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(image.bytes.data() + rowBytes * y, world.pixel<char>(0, y), rowBytes);
    return image;
}

int run(int argc, char** argv) {
    RenderOptions options;
    std::string error = parseRenderOptions(argc, argv, options);
    if (!error.empty()) fail(error + " (see --help)");
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    // The stand-in device is the machine's: it is there only when asked for, before the module loads.
    if (options.gpu) setenv(metal_standin::kDeviceSwitch, "1", 1);
    simhost::SimHost host;
    try {
        host.loadPlugin(options.pluginPath);
    } catch (const std::exception& e) {
        fail(std::string("cannot load the plug-in: ") + e.what());
    }

    simhost::CommandRecords setup = host.newRecords();
    if (host.send(PF_Cmd_GLOBAL_SETUP, setup) != PF_Err_NONE) fail("global setup failed");
    simhost::CommandRecords paramsSetup = host.newRecords();
    if (host.send(PF_Cmd_PARAMS_SETUP, paramsSetup) != PF_Err_NONE) fail("parameter setup failed");
    const std::vector<ControlInfo> controls = describeControls(host.record.declaredParams());

    if (options.listParams) {
        std::fputs(formatControlList(controls).c_str(), stdout);
        return 0;
    }
    if (options.outputPath.empty()) fail("no output file given (-o FILE)");
    error = checkOutputFile(options.outputPath, options.depth);
    if (!error.empty()) fail(error);

    // The input layer, which also gives the size when none is asked for.
    HostImage input;
    if (!options.inputPath.empty()) {
        error = readImageFile(options.inputPath, options.depth, input);
        if (!error.empty()) fail(error);
        if (!options.sizeGiven) options.width = input.width, options.height = input.height;
        if (input.width != options.width || input.height != options.height)
            fail("the input is " + std::to_string(input.width) + "x" + std::to_string(input.height) +
                 ", the composition " + std::to_string(options.width) + "x" + std::to_string(options.height));
    }

    // At reduced resolution the host hands over smaller worlds and tells the factor.
    const int n = options.downsample;
    const int outW = options.width / n, outH = options.height / n;
    if (outW < 1 || outH < 1)
        fail("--downsample " + std::to_string(n) + " leaves no pixels of the " + std::to_string(options.width) + "x" +
             std::to_string(options.height) + " frame");

    // A frame the process cannot hold is refused before anything is allocated.
    const uint64_t need = frameMemoryNeed(outW, outH, options.depth,
                                          isExrName(options.outputPath) ? FrameFormat::Exr : FrameFormat::Png,
                                          input.bytes.size());
    frameNeed = describeFrame(outW, outH, options.depth) + " needs about " + formatBytes(need) + " of memory";
    const MemoryLimit limit = processMemoryLimit();
    if (limit.bytes != 0 && need > limit.bytes)
        fail(frameNeed + ", more than the " + formatBytes(limit.bytes) + " of " + limit.what);

    auto inWorld = simhost::makeWorld(hostDepth(options.depth), outW, outH);
    auto outWorld = simhost::makeWorld(hostDepth(options.depth), outW, outH);
    if (!input.bytes.empty()) copyIntoWorld(input, *inWorld, n);
    input = HostImage{};

    simhost::ParamArray params = simhost::defaultParamArray(host.record.declaredParams(), inWorld->def);
    for (const ControlSetting& setting : options.settings) {
        error = applyControlSetting(controls, setting, LayerScale{outW, outH, n}, params);
        if (!error.empty()) fail(error);
    }
    placeCamera(options, host);

    simhost::CommandRecords render = host.newRecords();
    render.in.downsample_x = PF_RationalScale{1, (A_u_long)n};
    render.in.downsample_y = PF_RationalScale{1, (A_u_long)n};
    const PF_Err renderError = host.send(PF_Cmd_RENDER, render, params.data(), &outWorld->def);
    if (renderError == PF_Err_OUT_OF_MEMORY) fail("the render ran out of memory: " + frameNeed);
    if (renderError != PF_Err_NONE) fail("the render command failed (error " + std::to_string(renderError) + ")");
    simhost::CommandRecords setdown = host.newRecords();
    host.send(PF_Cmd_GLOBAL_SETDOWN, setdown);
    inWorld.reset();  // the input world is done with: the file is written without it

    error = writeImageFile(options.outputPath, imageFromWorld(*outWorld, options.depth));
    if (!error.empty()) fail(error);
    std::printf("%s\n", options.outputPath.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        fail("out of memory: " + (frameNeed.empty() ? std::string("an allocation failed") : frameNeed));
    } catch (const std::exception& e) {
        fail(e.what());
    }
}
