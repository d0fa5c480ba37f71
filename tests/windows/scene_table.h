// The scenes that the Windows build renders under Wine and the Linux build renders natively, through
// the same simulated host, so that their frames can be set side by side: every pattern kind in every
// pixel depth, on transparent black and composited over a layer.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "frame_compare.h"

struct Scene {
    int patternType;  // the "Pattern Type" popup: 1 Lines ... 5 Cube
    FrameDepth depth;
    bool composite;  // "Composite on Original" over a gradient layer
};

constexpr int kSceneWidth = 48;
constexpr int kSceneHeight = 30;

inline std::vector<Scene> sceneTable() {
    std::vector<Scene> scenes;
    for (int kind = 1; kind <= 5; ++kind)
        for (FrameDepth depth : {FrameDepth::Bits8, FrameDepth::Bits16, FrameDepth::Float})
            for (bool composite : {false, true}) scenes.push_back(Scene{kind, depth, composite});
    return scenes;
}

// "grid_16_over", "dots_float_clear", ...: the scene's name and the stem of its frame file.
inline std::string sceneName(const Scene& s) {
    static const char* const kinds[] = {"lines", "grid", "dots", "cross", "cube"};
    const char* depth = s.depth == FrameDepth::Bits8 ? "8" : s.depth == FrameDepth::Bits16 ? "16" : "float";
    return std::string(kinds[s.patternType - 1]) + "_" + depth + (s.composite ? "_over" : "_clear");
}

// gtest prints a scene by its name.
inline void PrintTo(const Scene& s, std::ostream* os) { *os << sceneName(s); }

// Channels of one frame: four per pixel.
inline size_t sceneChannels() { return static_cast<size_t>(kSceneWidth) * kSceneHeight * 4; }
