// The scene table through EffectMain of the plug-in module on the simulated host. With
// ZENTROLITH_FRAMES_DIR set, every frame is also written there as <scene>.raw (rows packed, native
// byte order), so that the frames of the Windows build can be compared with those of the Linux build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "scene_render.h"

class SceneFrames : public ::testing::TestWithParam<Scene> {
protected:
    static void SetUpTestSuite() {
        host = std::make_unique<simhost::SimHost>();
        host->loadPlugin(ZENTROLITH_PLUGIN_PATH);
        setupErr = prepareSceneHost(*host);
    }
    static void TearDownTestSuite() { host.reset(); }

    static std::unique_ptr<simhost::SimHost> host;
    static PF_Err setupErr;
};
std::unique_ptr<simhost::SimHost> SceneFrames::host;
PF_Err SceneFrames::setupErr = PF_Err_NONE;

TEST_P(SceneFrames, RenderWithinTheirPixels) {
    ASSERT_EQ(setupErr, PF_Err_NONE);
    const Scene& scene = GetParam();
    const SceneFrame frame = renderScene(*host, scene);
    EXPECT_EQ(frame.err, PF_Err_NONE);
    EXPECT_TRUE(frame.paddingIntact);
    EXPECT_EQ(host->suites().imbalance(), "");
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
