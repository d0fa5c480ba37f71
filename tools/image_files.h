// Frames to and from files for the command-line renderer: PNG (8 or 16 bits per channel, straight
// colour as PNG expects) and OpenEXR (32-bit float, premultiplied as compositors expect). Pixels in
// memory are the host's ARGB layouts, premultiplied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class PixelDepth { Bits8 = 8, Bits16 = 16, Float = 32 };

// The largest side, in pixels, of a frame the renderer makes or an image it reads.
constexpr int kMaxImageSide = 30000;

// A tightly packed host image: width * bytesPerPixel bytes per row.
struct HostImage {
    int width = 0;
    int height = 0;
    PixelDepth depth = PixelDepth::Bits8;
    std::vector<uint8_t> bytes;
};

int bytesPerPixel(PixelDepth depth);

// Each answers an empty string on success and otherwise a one-line reason, libpng's and OpenEXR's own
// words folded into it (nothing is printed). Writers never leave a partial file at path: they write a
// temporary file beside it and rename it into place. Running out of memory while encoding throws
// std::bad_alloc, with no file left behind; a reader answers it as a reason.
std::string writePng(const std::string& path, const HostImage& image);  // 8- or 16-bit images
std::string writeExr(const std::string& path, const HostImage& image);  // float images
std::string writeImageFile(const std::string& path, const HostImage& image);  // by extension
// Whether a frame of this depth can be written to path, checked before anything is rendered: a known
// extension that holds the depth, a path that is not a directory, in a folder that exists.
std::string checkOutputFile(const std::string& path, PixelDepth depth);
bool isExrName(const std::string& path);
// Reads a PNG or OpenEXR file into the given depth, premultiplied.
std::string readImageFile(const std::string& path, PixelDepth depth, HostImage& image);
