/*
 * Estimates the most bytes one frame needs and finds how many bytes the process may use, so a
 * frame too large can be refused before anything is allocated. frameMemoryNeed takes the larger of
 * the reading and the writing phase. processMemoryLimit starts from physical memory, replaces it
 * with memory plus swap on Linux, and lowers it to the address-space limit when that is smaller.
 * The two string helpers word the refusal.
 */
#include "frame_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#if defined(__linux__)
#include <sys/sysinfo.h>
#endif

uint64_t frameMemoryNeed(int width, int height, PixelDepth depth, FrameFormat format,
                         uint64_t inputBytes) {
    // Widened to 64 bits before multiplying: a 30000x30000 frame has more pixels than an int
    // holds.
    const uint64_t pixels = (uint64_t)width * (uint64_t)height;
    const uint64_t frame = pixels * (uint64_t)bytesPerPixel(depth);
    // PNG rows hold four channels of one or two bytes; OpenEXR planes four floats.
    const uint64_t encoder =
        format == FrameFormat::Exr ? pixels * 16 : pixels * (depth == PixelDepth::Bits16 ? 8 : 4);
    // The reading phase is the input already held plus two host frames. For 1920x1080 at 8 bits a
    // frame is 8294400 bytes, so this is inputBytes + 16588800, and the writing phase is 16588800
    // + 8294400 = 24883200.
    const uint64_t render = inputBytes + 2 * frame;
    const uint64_t write = 2 * frame + encoder;
    return std::max(render, write);
}

MemoryLimit processMemoryLimit() {
    MemoryLimit limit;
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        limit.bytes = (uint64_t)pages * (uint64_t)pageSize;
        limit.what = "memory this machine has";
    }
#if defined(__linux__)
    struct sysinfo info {};
    if (sysinfo(&info) == 0 && info.totalram > 0) {
        // totalram and totalswap count in units of mem_unit, so their sum is scaled once; this
        // replaces the sysconf figure whenever sysinfo succeeds.
        limit.bytes = ((uint64_t)info.totalram + (uint64_t)info.totalswap) * info.mem_unit;
        limit.what = "memory and swap this machine has";
    }
#endif
    struct rlimit as {};
    // The rlimit wins only when it is finite and either lower or the only figure known.
    if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY &&
        (limit.bytes == 0 || (uint64_t)as.rlim_cur < limit.bytes)) {
        limit.bytes = (uint64_t)as.rlim_cur;
        limit.what = "address space this process may use (ulimit -v)";
    }
    return limit;
}

std::string formatBytes(uint64_t bytes) {
    char text[32];
    // Decimal units throughout: 1500000000 prints as 1.5 GB, and 999999999 as 1000.0 MB.
    if (bytes >= 1000000000ull) std::snprintf(text, sizeof text, "%.1f GB", (double)bytes / 1e9);
    else std::snprintf(text, sizeof text, "%.1f MB", (double)bytes / 1e6);
    return text;
}

std::string describeFrame(int width, int height, PixelDepth depth) {
    return "a frame of " + std::to_string(width) + "x" + std::to_string(height) + " pixels " +
           (depth == PixelDepth::Float ? "in float" : "at " + std::to_string((int)depth) + " bits per channel");
}
