// The composition camera through the simulated host: which camera is taken, its transform and field
// of view, and that every suite, stream and value obtained is handed back on every path.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "effect/comp_camera.h"
#include "sim_host.h"

using simhost::SimLayer;
using simhost::SuiteMode;

namespace {

// The id handed to every fetch. The Premiere Pro test shows that an id of 0 makes the fetch ask
// the host for nothing, so this has to be non-zero.
constexpr AEGP_PluginID kPluginId = 4242;
// Sixty degrees in radians, π/3. Tests compare it with EXPECT_EQ, so the fetch must report exactly
// this float whenever it falls back to its default field of view.
constexpr float kSixtyDegrees = 1.0471976f;

// A camera turned about y with distinct entries everywhere, so that a row or column mix-up shows.
A_Matrix4 turnedCamera(double x, double y, double z, double scale = 1.0) {
    // Rows 0 to 2 are the camera's axes and row 3 its position, which is the layout
    // expectTransform reads back. Each axis row has length scale: for example, sqrt(0.6² + 0.8²) =
    // 1.
    A_Matrix4 m{};
    const double axes[3][3] = {{0.6, 0.0, -0.8}, {0.0, 1.0, 0.0}, {0.8, 0.0, 0.6}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.mat[r][c] = axes[r][c] * scale;
    m.mat[3][0] = x;
    m.mat[3][1] = y;
    m.mat[3][2] = z;
    // Homogeneous corner of the matrix; the fetch reads only the first three columns of each row.
    m.mat[3][3] = 1.0;
    return m;
}

// Euclidean length, used to check that the fetch keeps the axes' scale.
float length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Compares against whatever setDefaultCamera writes into a zeroed RenderSettings, so these tests
// follow that function rather than fixed numbers. Field of view is checked apart in each test.
bool isDefaultCamera(const RenderSettings& s) {
    RenderSettings d{};
    setDefaultCamera(d);
    for (int i = 0; i < 3; ++i) {
        if (s.camPos[i] != d.camPos[i] || s.camAxisX[i] != d.camAxisX[i] || s.camAxisY[i] != d.camAxisY[i] ||
            s.camAxisZ[i] != d.camAxisZ[i])
            return false;
    }
    return true;
}

}  // namespace

// Each test arranges host.comp, calls fetch once or more, and leaves TearDown to check that the
// host got back everything it gave out.
class CompCameraTest : public ::testing::Test {
protected:
    // Starts with the effect's layer alone at index 0, and fresh command records whose in-data
    // fetch passes to fetchCompCamera.
    void SetUp() override {
        // The effect's own layer sits between an upper and a lower camera slot that tests fill.
        host.comp.layers = {SimLayer{}};
        host.comp.effectLayer = 0;
        records = host.newRecords();
    }

    // Runs after every test, so the failure paths are held to the same rules: suite acquires
    // balanced by releases, streams and values disposed as often as obtained, no bad handles and
    // no trap hits.
    void TearDown() override {
        EXPECT_EQ(host.suites().imbalance(), "");
        const auto c = host.record.streamCounts();
        EXPECT_EQ(c.streamsObtained, c.streamsDisposed);
        EXPECT_EQ(c.valuesObtained, c.valuesDisposed);
        EXPECT_EQ(host.record.badHandles(), 0);
        EXPECT_EQ(host.record.trapHits(), std::vector<std::string>{});
    }

    // Puts camera layers above (upper) and below (lower) the effect's layer.
    void addCameras(std::vector<SimLayer> upper, std::vector<SimLayer> lower = {}) {
        std::vector<SimLayer> layers = upper;
        layers.push_back(SimLayer{});
        // The effect's layer follows the upper cameras. For example, addCameras({a}, {b}) gives
        // the layers [a, effect, b] with effectLayer 1, so an effectCamera of 2 names b.
        host.comp.effectLayer = static_cast<int>(upper.size());
        layers.insert(layers.end(), lower.begin(), lower.end());
        host.comp.layers = layers;
    }

    // Starts from a zeroed RenderSettings, so anything the fetch does not write stays zero.
    RenderSettings fetch(AEGP_PluginID id = kPluginId) {
        RenderSettings s{};
        fetchCompCamera(&records.in, id, s);
        return s;
    }

    // Each matrix row must arrive unchanged apart from the cast to float: row 0 as camAxisX, row 1
    // as camAxisY, row 2 as camAxisZ and row 3 as camPos, compared exactly.
    void expectTransform(const RenderSettings& s, const A_Matrix4& m) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(s.camAxisX[i], static_cast<float>(m.mat[0][i]));
            EXPECT_EQ(s.camAxisY[i], static_cast<float>(m.mat[1][i]));
            EXPECT_EQ(s.camAxisZ[i], static_cast<float>(m.mat[2][i]));
            EXPECT_EQ(s.camPos[i], static_cast<float>(m.mat[3][i]));
        }
    }

    std::vector<std::string> suiteEvents() const {
        std::vector<std::string> out;
        for (const std::string& e : host.record.events()) {
            // rfind(prefix, 0) == 0 is a starts-with test; other recorded events are dropped.
            if (e.rfind("acquire ", 0) == 0 || e.rfind("release ", 0) == 0 || e.rfind("refused ", 0) == 0)
                out.push_back(e);
        }
        return out;
    }

    simhost::SimHost host;
    simhost::CommandRecords records;
};

// Field of view = 2 atan(width / (2 zoom)), in single precision; compared within 4 ulp.
struct FovCase {
    A_long compWidth;
    double zoom;
    float fov;
};

class FovTest : public CompCameraTest, public ::testing::WithParamInterface<FovCase> {};

// The camera sits above the effect's layer, and the transform must be taken along with the field
// of view.
TEST_P(FovTest, ComesFromZoomAndCompositionWidth) {
    const A_Matrix4 m = turnedCamera(100, -200, -1500);
    addCameras({simhost::cameraLayer(m, GetParam().zoom)});
    host.comp.width = GetParam().compWidth;
    const RenderSettings s = fetch();
    EXPECT_FLOAT_EQ(s.fov, GetParam().fov);
    expectTransform(s, m);
}

// Worked through the formula: 1920 / (2·960) = 1, so 2·atan 1 = π/2; 1920 / 5333.33 = 0.36, so
// 2·atan 0.36 ≈ 0.69111; 1280 / 2000 = 0.64, so 2·atan 0.64 ≈ 1.13863.
INSTANTIATE_TEST_SUITE_P(Cases, FovTest,
                         ::testing::Values(FovCase{1920, 960.0, 1.5707964f}, FovCase{1920, 2666.6667, 0.6911111f},
                                           FovCase{1280, 1000.0, 1.1386263f}));

class DegenerateZoomTest : public CompCameraTest, public ::testing::WithParamInterface<double> {};

// Zero, negative, NaN and tiny zooms each give exactly sixty degrees, yet the camera's matrix is
// still used.
TEST_P(DegenerateZoomTest, KeepsSixtyDegreesButUsesTheCamerasTransform) {
    const A_Matrix4 m = turnedCamera(10, 20, -30);
    addCameras({simhost::cameraLayer(m, GetParam())});
    const RenderSettings s = fetch();
    EXPECT_EQ(s.fov, kSixtyDegrees);
    expectTransform(s, m);
}

// 0.0005 and 0.001 are both treated as degenerate here, next to 0, a negative zoom and NaN.
INSTANTIATE_TEST_SUITE_P(Zooms, DegenerateZoomTest,
                         ::testing::Values(0.0005, 0.001, 0.0, -960.0, std::numeric_limits<double>::quiet_NaN()));

TEST_F(CompCameraTest, CameraWithVideoOffIsPassedOverForTheNextOne) {
    SimLayer off = simhost::cameraLayer(turnedCamera(1, 2, 3), 500);
    // Only the audio flag is set, so the layer's video is off.
    off.flags = AEGP_LayerFlag_AUDIO_ACTIVE;
    SimLayer light = simhost::cameraLayer(turnedCamera(4, 5, 6), 700);
    // A light is not a camera and is passed over as well.
    light.objectType = AEGP_ObjectType_LIGHT;
    const A_Matrix4 lowerTransform = turnedCamera(-7, 8, -900);
    // Both upper layers are skipped, so the walk goes past the effect's layer to the camera below
    // it.
    addCameras({off, light}, {simhost::cameraLayer(lowerTransform, 960)});
    const RenderSettings s = fetch();
    expectTransform(s, lowerTransform);
    EXPECT_FLOAT_EQ(s.fov, 1.5707964f);  // the lower camera's zoom
}

// A camera that is found but whose transform cannot be read ends the search: the lower camera is
// not tried.
TEST_F(CompCameraTest, UnreadableUpperCameraGivesTheDefaultCamera) {
    SimLayer upper = simhost::cameraLayer(turnedCamera(1, 2, 3), 960);
    upper.transformReadable = false;
    addCameras({upper}, {simhost::cameraLayer(turnedCamera(4, 5, 6), 960)});
    const RenderSettings s = fetch();
    EXPECT_TRUE(isDefaultCamera(s));
    EXPECT_EQ(s.fov, kSixtyDegrees);
    // The zoom stream is never asked for once the transform has failed.
    EXPECT_EQ(host.record.streamCounts().streamsObtained, 0);
}

// The composition holds only the effect's layer.
TEST_F(CompCameraTest, NoCameraLayerGivesTheDefaultCamera) {
    const RenderSettings s = fetch();
    EXPECT_TRUE(isDefaultCamera(s));
    EXPECT_EQ(s.fov, kSixtyDegrees);
}

TEST_F(CompCameraTest, ScaledCameraPassesItsAxesUnnormalised) {
    addCameras({simhost::cameraLayer(turnedCamera(0, 0, -1000, 2.0), 960)});
    const RenderSettings s = fetch();
    // With scale 2 the first axis row is (1.2, 0, -1.6), whose length is sqrt(1.44 + 2.56) = 2.
    EXPECT_FLOAT_EQ(length(s.camAxisX), 2.0f);
    EXPECT_FLOAT_EQ(length(s.camAxisY), 2.0f);
    EXPECT_FLOAT_EQ(length(s.camAxisZ), 2.0f);
}

TEST_F(CompCameraTest, EffectCameraComesFirst) {
    const A_Matrix4 named = turnedCamera(-50, 60, -700);
    addCameras({simhost::cameraLayer(turnedCamera(1, 2, 3), 500)}, {simhost::cameraLayer(named, 960)});
    // Names index 2, the camera below the effect's layer, while the walk would have met the upper
    // camera first.
    host.comp.effectCamera = 2;
    const RenderSettings s = fetch();
    expectTransform(s, named);
    EXPECT_FLOAT_EQ(s.fov, 1.5707964f);
}

// Unlike an unreadable camera met on the walk, an unreadable named camera only hands the choice
// back to the walk, which takes the upper camera.
TEST_F(CompCameraTest, UnreadableEffectCameraLeavesTheChoiceToTheWalk) {
    const A_Matrix4 upper = turnedCamera(1, 2, 3);
    SimLayer named = simhost::cameraLayer(turnedCamera(-50, 60, -700), 500);
    named.transformReadable = false;
    addCameras({simhost::cameraLayer(upper, 960)}, {named});
    host.comp.effectCamera = 2;
    const RenderSettings s = fetch();
    expectTransform(s, upper);
    EXPECT_FLOAT_EQ(s.fov, 1.5707964f);
}

TEST_F(CompCameraTest, CompositionHeightChangesNothing) {
    addCameras({simhost::cameraLayer(turnedCamera(1, 2, 3), 800)});
    const RenderSettings wide = fetch();
    // Only the composition's width enters the field of view.
    host.comp.height = 7;
    const RenderSettings flat = fetch();
    EXPECT_EQ(flat.fov, wide.fov);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(flat.camPos[i], wide.camPos[i]);
        EXPECT_EQ(flat.camAxisX[i], wide.camAxisX[i]);
        EXPECT_EQ(flat.camAxisY[i], wide.camAxisY[i]);
        EXPECT_EQ(flat.camAxisZ[i], wide.camAxisZ[i]);
    }
}

// Without Premiere Pro's services, or without an id to ask them with, no suite is even asked for.
TEST_F(CompCameraTest, PremiereProAndNoPluginIdAskTheHostNothing) {
    addCameras({simhost::cameraLayer(turnedCamera(1, 2, 3), 960)});
    records.in.appl_id = simhost::kPremiereProApplId;
    // The Premiere Pro application id alone gives the default camera.
    RenderSettings s = fetch();
    EXPECT_TRUE(isDefaultCamera(s));
    EXPECT_EQ(s.fov, kSixtyDegrees);

    records.in.appl_id = simhost::kAfterEffectsApplId;
    // After Effects again, but with plugin id 0.
    s = fetch(0);
    EXPECT_TRUE(isDefaultCamera(s));
    EXPECT_EQ(s.fov, kSixtyDegrees);
    // Counts attempts over both fetches: neither asked for any suite.
    EXPECT_EQ(host.suites().totalAttempts(), 0);
}

TEST_F(CompCameraTest, WithoutBasicSuiteTheDefaultCameraStands) {
    addCameras({simhost::cameraLayer(turnedCamera(1, 2, 3), 960)});
    // Without the basic suite pointer nothing can be acquired.
    records.in.pica_basicP = nullptr;
    const RenderSettings s = fetch();
    EXPECT_TRUE(isDefaultCamera(s));
    EXPECT_EQ(s.fov, kSixtyDegrees);
}

TEST_F(CompCameraTest, WithoutTheEffectInterfaceNoOtherSuiteIsAcquired) {
    addCameras({simhost::cameraLayer(turnedCamera(1, 2, 3), 960)});
    host.suites().remove(kAEGPPFInterfaceSuite, 1);
    const RenderSettings s = fetch();
    EXPECT_TRUE(isDefaultCamera(s));
    // The interface suite is asked for first; once it is refused the fetch stops there.
    EXPECT_EQ(suiteEvents(), std::vector<std::string>{"refused AEGP PF Interface Suite 1"});
}

TEST_F(CompCameraTest, WithoutTheLayerSuiteTheDefaultCameraStands) {
    addCameras({simhost::cameraLayer(turnedCamera(1, 2, 3), 960)});
    host.comp.effectCamera = 0;
    // Layer suite 15 is the one the order test shows being acquired second.
    host.suites().remove(kAEGPLayerSuite, 15);
    const RenderSettings s = fetch();
    EXPECT_TRUE(isDefaultCamera(s));
    EXPECT_EQ(s.fov, kSixtyDegrees);
}

// The zoom cannot be read: the camera still stands where it is, seen at 60 degrees.
class ZoomUnavailableTest : public CompCameraTest,
                            public ::testing::WithParamInterface<std::function<void(simhost::SimHost&)>> {};

TEST_P(ZoomUnavailableTest, CameraTransformWithSixtyDegrees) {
    const A_Matrix4 m = turnedCamera(1, 2, 3);
    addCameras({simhost::cameraLayer(m, 960)});
    // Applied after addCameras, so layers[0] in the ways below is the camera.
    GetParam()(host);
    const RenderSettings s = fetch();
    expectTransform(s, m);
    EXPECT_EQ(s.fov, kSixtyDegrees);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ZoomUnavailableTest,
    ::testing::Values([](simhost::SimHost& h) { h.suites().remove(kAEGPStreamSuite, 11); },
                      [](simhost::SimHost& h) { h.suites().setMode(kAEGPStreamSuite, 11, SuiteMode::NullPointer); },
                      [](simhost::SimHost& h) { h.comp.layers[0].hasZoomStream = false; },
                      [](simhost::SimHost& h) { h.comp.layers[0].zoomReadable = false; }));

// The composition's width cannot be had: the formula uses 1920. A zoom of 960 then gives 90 degrees
// although the composition is 1280 wide.
class WidthUnavailableTest : public CompCameraTest,
                             public ::testing::WithParamInterface<std::function<void(simhost::SimHost&)>> {};

TEST_P(WidthUnavailableTest, FieldOfViewUsesNineteenTwenty) {
    addCameras({simhost::cameraLayer(turnedCamera(1, 2, 3), 960)});
    host.comp.effectCamera = 0;  // so that the camera does not depend on the composition either
    host.comp.width = 1280;
    GetParam()(host);
    // With the real width, 2·atan(1280 / 1920) would give about 1.176 rather than π/2.
    EXPECT_FLOAT_EQ(fetch().fov, 1.5707964f);
}

// Two missing suites, no item, an unknown parent composition, or no effect layer (index -1) each
// leave the width unknown.
INSTANTIATE_TEST_SUITE_P(
    Ways, WidthUnavailableTest,
    ::testing::Values([](simhost::SimHost& h) { h.suites().remove(kAEGPItemSuite, 14); },
                      [](simhost::SimHost& h) { h.suites().remove(kAEGPCompSuite, 26); },
                      [](simhost::SimHost& h) { h.comp.hasItem = false; },
                      [](simhost::SimHost& h) { h.comp.parentCompKnown = false; },
                      [](simhost::SimHost& h) { h.comp.effectLayer = -1; }));

TEST_F(CompCameraTest, SuitesAreTakenAndHandedBackInOrder) {
    addCameras({simhost::cameraLayer(turnedCamera(1, 2, 3), 960)});
    fetch();
    // The interface suite is held around all the others: it is taken first and handed back last,
    // after the other four are released in the order they were taken.
    EXPECT_EQ(suiteEvents(), (std::vector<std::string>{
                                 "acquire AEGP PF Interface Suite 1", "acquire AEGP Layer Suite 15",
                                 "acquire AEGP Stream Suite 11", "acquire AEGP Comp Suite 26",
                                 "acquire AEGP Item Suite 14", "release AEGP Layer Suite 15",
                                 "release AEGP Stream Suite 11", "release AEGP Comp Suite 26",
                                 "release AEGP Item Suite 14", "release AEGP PF Interface Suite 1"}));
}

TEST_F(CompCameraTest, EveryCallUsesTheCompositionTimeAndThePluginId) {
    addCameras({simhost::cameraLayer(turnedCamera(1, 2, 3), 960)});
    host.comp.timeOffset = 48;
    // 96 / 24, that is 4 seconds at the effect's time.
    records.in.current_time = 96;
    records.in.time_scale = 24;
    fetch();
    ASSERT_EQ(host.record.effectTimesSeen().size(), 1u);
    EXPECT_EQ(host.record.effectTimesSeen()[0].value, 96);
    EXPECT_EQ(host.record.effectTimesSeen()[0].scale, 24u);
    const auto times = host.record.compTimesSeen();
    ASSERT_FALSE(times.empty());
    for (const A_Time& t : times) {
        // The composition's time is the effect's time plus the offset: 96 + 48 = 144, at the same
        // scale of 24.
        EXPECT_EQ(t.value, 144);
        EXPECT_EQ(t.scale, 24u);
    }
    const auto ids = host.record.pluginIdsSeen();
    ASSERT_EQ(ids.size(), 2u);  // the zoom stream and its value
    for (AEGP_PluginID id : ids) EXPECT_EQ(id, kPluginId);
}

// Four threads each fetch 25 frames with their own records. Each thread writes only its own entry
// of good.
TEST_F(CompCameraTest, ConcurrentRendersEachTakeAndReturnTheirOwnSuites) {
    const A_Matrix4 m = turnedCamera(1, 2, 3);
    addCameras({simhost::cameraLayer(m, 960)});
    constexpr int kThreads = 4, kFrames = 25;
    std::vector<std::thread> threads;
    std::vector<int> good(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            simhost::CommandRecords own = host.newRecords();
            for (int f = 0; f < kFrames; ++f) {
                RenderSettings s{};
                fetchCompCamera(&own.in, kPluginId, s);
                // camPos[2] is 3 from turnedCamera(1, 2, 3), and π/2 comes from a zoom of 960.
                if (s.camPos[2] == 3.0f && s.fov == 1.5707964f) ++good[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(good[t], kFrames);
    // One Layer suite acquire per fetch: 4 × 25 = 100.
    EXPECT_EQ(host.suites().acquires(kAEGPLayerSuite, 15), kThreads * kFrames);
}
