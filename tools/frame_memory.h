// How much memory a frame of zentrolith-render takes, and how much the process can have: a frame too
// large for the machine is refused before anything is allocated, with the figure it would need.
#pragma once

#include <cstdint>
#include <string>

#include "image_files.h"

enum class FrameFormat { Png, Exr };

// The most bytes the tool holds at once for one frame of width x height at the given depth: the input
// image already read (inputBytes) and the two host worlds while the input is copied in, then the output
// world, its packed copy and the encoder's buffer while the file is written.
uint64_t frameMemoryNeed(int width, int height, PixelDepth depth, FrameFormat format,
                         uint64_t inputBytes);

// The bytes this process may have at most: the machine's memory and swap, or the address-space limit
// (ulimit -v) when that is lower. The text says which of the two it is.
struct MemoryLimit {
    uint64_t bytes = 0;  // 0 when unknown
    std::string what;
};
MemoryLimit processMemoryLimit();

// "3.6 GB", "512 MB": decimal units, one decimal.
std::string formatBytes(uint64_t bytes);

// "a frame of 1920x1080 pixels at 8 bits per channel", "... in float"
std::string describeFrame(int width, int height, PixelDepth depth);
