// The bundle walk on real directories: the module is copied into each layout and loaded from there.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gpu/metal_bridge.h"
#include "probe_module.h"
#include "platform/metal_standin/metal_standin.h"

namespace fs = std::filesystem;

namespace {

// One loaded copy of the probe module.
struct Probe {
    void* handle = nullptr;
    int (*setUp)(int) = nullptr;
    const char* (*bundlesAsked)() = nullptr;
    const char* (*libraryPath)() = nullptr;
    const char* (*log)() = nullptr;
    void (*release)() = nullptr;

    // The module is copied to `at` so that the walk starts from the copy's location. If dlopen
    // fails, every pointer stays null, loaded() is false and the test shows dlerror().
    explicit Probe(const fs::path& at) {
        fs::create_directories(at.parent_path());
        fs::copy_file(ZENTROLITH_PROBE_MODULE, at, fs::copy_options::overwrite_existing);
        handle = dlopen(at.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        setUp = reinterpret_cast<int (*)(int)>(dlsym(handle, "probeSetUp"));
        bundlesAsked = reinterpret_cast<const char* (*)()>(dlsym(handle, "probeBundlesAsked"));
        libraryPath = reinterpret_cast<const char* (*)()>(dlsym(handle, "probeLibraryPath"));
        log = reinterpret_cast<const char* (*)()>(dlsym(handle, "probeLog"));
        release = reinterpret_cast<void (*)()>(dlsym(handle, "probeRelease"));
    }
    // probeRelease runs only if it was resolved, so a failed load tears nothing down.
    ~Probe() {
        if (release) release();
    }
    bool loaded() const { return handle && setUp && bundlesAsked && libraryPath && log && release; }
};

void writeFile(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

std::string kernelLibrary() { return metal_standin::libraryFileContents({"zentrolithKernel"}); }

// The exact log a successful set-up leaves.
const std::string kReady = "[Zentrolith GPU] Metal initialized: Zentrolith Stand-in CPU Device\n";

}  // namespace

class BundleWalk : public ::testing::Test {
protected:
    fs::path root;
    // Each test gets its own directory, named after the test and emptied first. It is made
    // canonical so that it compares equal to the paths the module reports, which the expectations
    // match as whole strings.
    void SetUp() override {
        const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::path(::testing::TempDir()) / (std::string("zl_bundle_") + t->name());
        fs::remove_all(root);
        fs::create_directories(root);
        root = fs::canonical(root);
    }
    void TearDown() override { fs::remove_all(root); }
};

// From Contents/MacOS the walk asks about the bundle root exactly once, one line with its newline,
// and loads the library from Contents/Resources.
TEST_F(BundleWalk, ModuleInContentsMacOSFindsItsBundlesResources) {
    const fs::path bundle = root / "X.plugin";
    writeFile(bundle / "Contents/Resources/default.metallib", kernelLibrary());
    Probe probe(bundle / "Contents/MacOS/X");
    ASSERT_TRUE(probe.loaded()) << dlerror();
    EXPECT_EQ(probe.setUp(0), 1) << probe.log();
    EXPECT_EQ(std::string(probe.bundlesAsked()), bundle.string() + "\n");
    EXPECT_EQ(std::string(probe.libraryPath()), (bundle / "Contents/Resources/default.metallib").string());
    EXPECT_EQ(std::string(probe.log()), kReady);
}

// One level deeper, the only directory asked about is Contents, and the library is still found
// under the bundle's Contents/Resources.
TEST_F(BundleWalk, ModuleInAFolderBelowMacOSTriesContentsFirst) {
    const fs::path bundle = root / "X.plugin";
    writeFile(bundle / "Contents/Resources/default.metallib", kernelLibrary());
    Probe probe(bundle / "Contents/MacOS/Extra/X");
    ASSERT_TRUE(probe.loaded()) << dlerror();
    EXPECT_EQ(probe.setUp(0), 1) << probe.log();
    EXPECT_EQ(std::string(probe.bundlesAsked()), (bundle / "Contents").string() + "\n");
    EXPECT_EQ(std::string(probe.libraryPath()), (bundle / "Contents/Resources/default.metallib").string());
}

TEST_F(BundleWalk, FiveLevelsWithoutABundleFindNone) {
    // The sixth level up is a bundle with a library, out of the walk's reach.
    const fs::path far = root / "Far.plugin";
    writeFile(far / "Contents/Resources/default.metallib", kernelLibrary());
    // Five directories (a to e) lie between the module and Far.plugin, and no directory is asked
    // about.
    Probe probe(far / "a/b/c/d/e/X");
    ASSERT_TRUE(probe.loaded()) << dlerror();
    // With kProbeDefaultLibrary set, set-up succeeds on "default"; setUp(0) then fails, and the
    // log shows a null error.
    EXPECT_EQ(probe.setUp(kProbeDefaultLibrary), 1) << probe.log();
    EXPECT_EQ(std::string(probe.bundlesAsked()), "");
    EXPECT_EQ(std::string(probe.libraryPath()), "default") << "only the built-in library is tried";
    EXPECT_EQ(probe.setUp(0), 0);
    EXPECT_EQ(std::string(probe.log()), "[Zentrolith GPU] Failed to load Metal library: (null)\n");
}

TEST_F(BundleWalk, DamagedLibraryGivesWayToTheBuiltInOneUnlogged) {
    const fs::path bundle = root / "X.plugin";
    // The contents are not a library file, so loading from the bundle fails.
    writeFile(bundle / "Contents/Resources/default.metallib", "\x7f" "ELF not a library");
    Probe probe(bundle / "Contents/MacOS/X");
    ASSERT_TRUE(probe.loaded()) << dlerror();
    // The failure from the bundle is not logged when the built-in library succeeds: the log is
    // only kReady.
    EXPECT_EQ(probe.setUp(kProbeDefaultLibrary), 1);
    EXPECT_EQ(std::string(probe.libraryPath()), "default");
    EXPECT_EQ(std::string(probe.log()), kReady);

    // Without a built-in library the load's own error is the one logged.
    EXPECT_EQ(probe.setUp(0), 0);
    EXPECT_EQ(std::string(probe.log()),
              "[Zentrolith GPU] Failed to load Metal library: Error Domain=MTLLibraryErrorDomain "
              "Code=1 \"Invalid library file\" UserInfo={NSLocalizedDescription=Invalid library "
              "file}\n");
}

TEST_F(BundleWalk, BundleWithoutTheLibraryFallsBackToTheBuiltInOne) {
    const fs::path bundle = root / "X.plugin";
    writeFile(bundle / "Contents/Resources/other.txt", "");
    Probe probe(bundle / "Contents/MacOS/X");
    ASSERT_TRUE(probe.loaded()) << dlerror();
    // The bundle is asked about but holds no default.metallib, so only "default" is tried.
    EXPECT_EQ(probe.setUp(kProbeDefaultLibrary), 1);
    EXPECT_EQ(std::string(probe.bundlesAsked()), bundle.string() + "\n");
    EXPECT_EQ(std::string(probe.libraryPath()), "default");
    EXPECT_EQ(probe.setUp(0), 0);
    EXPECT_EQ(std::string(probe.log()), "[Zentrolith GPU] Failed to load Metal library: (null)\n");
}

// The platform's failures on the way to the bundle's library, as the stand-in injects them.
TEST_F(BundleWalk, InjectedLibraryFailures) {
    const fs::path bundle = root / "X.plugin";
    const std::string library = (bundle / "Contents/Resources/default.metallib").string();
    writeFile(library, kernelLibrary());
    Probe probe(bundle / "Contents/MacOS/X");
    ASSERT_TRUE(probe.loaded()) << dlerror();

    // kProbeBundleHasNoLibrary behaves like a missing file even though the file exists.
    EXPECT_EQ(probe.setUp(kProbeDefaultLibrary | kProbeBundleHasNoLibrary), 1);
    EXPECT_EQ(std::string(probe.libraryPath()), "default");
    EXPECT_EQ(probe.setUp(kProbeBundleHasNoLibrary), 0);
    EXPECT_EQ(std::string(probe.log()), "[Zentrolith GPU] Failed to load Metal library: (null)\n");

    EXPECT_EQ(probe.setUp(kProbeDefaultLibrary | kProbeLibraryFilesDamaged), 1);
    EXPECT_EQ(std::string(probe.log()), kReady);
    // With kProbeLibraryFilesDamaged the bundle's path is still tried. The logged error is checked
    // only as a prefix, rfind at 0 being a starts-with test.
    EXPECT_EQ(probe.setUp(kProbeLibraryFilesDamaged), 0);
    EXPECT_EQ(std::string(probe.libraryPath()), library);
    EXPECT_EQ(std::string(probe.log()).rfind("[Zentrolith GPU] Failed to load Metal library: Error Domain=", 0), 0u)
        << probe.log();
}

// The path rules the walk relies on are NSString's.
TEST(StandinPaths, FollowNSStringsRules) {
    struct Case {
        const char* path;
        const char* withoutLast;
        const char* last;
    };
    // Trailing slashes are dropped, "/" keeps itself as both parts, a bare name has an empty
    // directory, and the empty path gives empty parts.
    const Case cases[] = {
        {"/tmp/scratch.tiff", "/tmp", "scratch.tiff"},
        {"/tmp/lock/", "/tmp", "lock"},
        {"/tmp/", "/", "tmp"},
        {"/tmp", "/", "tmp"},
        {"/", "/", "/"},
        {"scratch.tiff", "", "scratch.tiff"},
        {"scratch///", "", "scratch"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(metal_bridge::pathDeletingLastComponent(c.path), c.withoutLast) << c.path;
        EXPECT_EQ(metal_bridge::pathLastComponent(c.path), c.last) << c.path;
    }
}
