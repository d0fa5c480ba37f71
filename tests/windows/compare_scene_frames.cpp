// Compares the scene frames of two builds, folder against folder (<scene>.raw in each):
//   compare_scene_frames <frames of build A> <frames of build B>
// Every scene must be there in both, of the right size, and agree within one code value (8-bit,
// 16-bit) or one float step. Prints one line per scene; exits 1 on any difference beyond that.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "scene_table.h"

namespace {

bool readFrame(const std::string& path, size_t bytes, std::vector<unsigned char>& frame) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    frame.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return frame.size() == bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <frames A> <frames B>\n", argv[0]);
        return 2;
    }
    bool ok = true;
    for (const Scene& scene : sceneTable()) {
        const std::string name = sceneName(scene);
        const size_t bytes = sceneChannels() * channelBytes(scene.depth);
        std::vector<unsigned char> a, b;
        if (!readFrame(std::string(argv[1]) + "/" + name + ".raw", bytes, a) ||
            !readFrame(std::string(argv[2]) + "/" + name + ".raw", bytes, b)) {
            std::printf("%-18s missing or not %zu bytes\n", name.c_str(), bytes);
            ok = false;
            continue;
        }
        const FrameComparison r = compareFrames(scene.depth, a.data(), b.data(), sceneChannels());
        std::printf("%-18s %zu channels, %zu differ, largest step %llu", name.c_str(), r.channels,
                    r.differing, static_cast<unsigned long long>(r.largestStep));
        if (r.outside > 0) {
            const size_t pixel = r.firstOutside / 4;
            std::printf("  FAIL: %zu beyond one step, first at x %zu y %zu channel %zu", r.outside,
                        pixel % kSceneWidth, pixel / kSceneWidth, r.firstOutside % 4);
            ok = false;
        }
        std::printf("\n");
    }
    return ok ? 0 : 1;
}
