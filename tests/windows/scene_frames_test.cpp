// The scene table through EffectMain of the plug-in module on the simulated host, each scene in a
// host of its own that loads and sets up the module and unloads it after the frame. With
// ZENTROLITH_FRAMES_DIR set, every frame is also written there as <scene>.raw (rows packed, native
// byte order), so that the frames of the Windows build can be compared with those of the Linux build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "scene_render.h"

class SceneFrames : public ::testing::TestWithParam<Scene> {
protected:
    void SetUp() override { host.loadPlugin(ZENTROLITH_PLUGIN_PATH); }

    simhost::SimHost host;
};

TEST_P(SceneFrames, RenderWithinTheirPixels) {
    ASSERT_EQ(prepareSceneHost(host), PF_Err_NONE);
    const Scene& scene = GetParam();
    const SceneFrame frame = renderScene(host, scene);
    EXPECT_EQ(frame.err, PF_Err_NONE);
    EXPECT_TRUE(frame.paddingIntact);
    EXPECT_EQ(host.suites().imbalance(), "");
    EXPECT_EQ(host.record.trapHits(), std::vector<std::string>{});
    if (!scene.composite) {
        bool drawn = false;
        for (uint8_t b : frame.pixels) drawn = drawn || b != 0;
        EXPECT_TRUE(drawn) << "the pattern does not show";
    }

    if (const char* dir = std::getenv("ZENTROLITH_FRAMES_DIR")) {
        const std::string path = std::string(dir) + "/" + sceneName(scene) + ".raw";
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(frame.pixels.data()), static_cast<std::streamsize>(frame.pixels.size()));
        out.close();
        EXPECT_TRUE(out.good()) << "cannot write " << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneFrames, ::testing::ValuesIn(sceneTable()),
                         [](const ::testing::TestParamInfo<Scene>& info) { return sceneName(info.param); });
