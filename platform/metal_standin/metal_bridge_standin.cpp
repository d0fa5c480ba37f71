// The platform operations of gpu/metal_bridge.h on a machine without Metal: a CPU device that runs
// the kernels built into the program, a file format for kernel libraries, bundles as directories,
// NSString's path rules, and autorelease pools. It keeps to the platform's contracts, failures
// included, so that the backend's logic is proven against them.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/metal_bridge.h"
#include "platform/metal_standin/metal_standin.h"
#include "platform/metal_standin/standin_kernels.h"

namespace {

// The first line of every library file: newLibraryWithFile refuses a file whose first line
// differs, and libraryFileContents writes it, so the reader and the writer agree only through this
// constant.
constexpr const char* kLibraryFormatLine = "zentrolith-standin-metallib 1";
constexpr uint64_t kThreadExecutionWidth = 32;
// The cap on threadgroup width times height that invalidDispatch enforces and
// maxTotalThreadsPerThreadgroup reports: a 32 by 32 group (1024 threads) passes, a 64 by 32 group
// (2048 threads) is refused.
constexpr uint64_t kMaxThreadsPerThreadgroup = 1024;
// One GiB. Each of the three buffer constructors returns null for a length above this or a length
// of zero.
constexpr uint64_t kMaxBufferLength = uint64_t(1) << 30;

// Command buffer statuses: not enqueued, enqueued, committed, scheduled, completed, error.
constexpr int64_t kStatusNotEnqueued = 0;
// commit sets this status, and waitUntilCompleted marks a buffer as waited only while it holds
// this status.
constexpr int64_t kStatusCommitted = 2;
// Reported only after a wait, and only when commit recorded no error.
constexpr int64_t kStatusCompleted = 4;

std::mutex gStateMutex;  // guards the machine, the recorded paths and the log sink
// Read only through machine(), and only while gConfigured is set; otherwise the environment
// decides.
metal_standin::Machine gMachine;
// Counts newBufferWithBytes calls since the last configure, so the call whose number equals
// copiedBufferFailsAt fails. The count starts at 1, so a value below 1 never matches.
int gCopiedBuffers = 0;
// Every path given to bundleWithPath, in call order, including paths that yielded no bundle.
std::vector<std::string> gBundlePathsAsked;
// The last path given to newLibraryWithFile, or "default" after newDefaultLibrary. It is written
// before the file is opened, so a failed load is recorded too.
std::string gLastLibraryPath;
// While this is null, logLine writes to stderr instead.
metal_standin::LogSink gLogSink = nullptr;
void* gLogContext = nullptr;

// Atomic, so they can be bumped without the mutex, destroyAs included. configure zeroes every one
// except gLiveObjects, which keeps counting objects still alive across configurations.
std::atomic<int64_t> gDevicesCreated{0}, gPipelinesCreated{0}, gBuffersWrapped{0}, gBuffersMade{0},
    gBuffersCopied{0}, gDispatches{0}, gAutoreleasedWithoutPool{0}, gLiveObjects{0};

// Set by configure and cleared by followEnvironment; it decides whether machine() returns gMachine
// or builds a machine from the environment.
bool gConfigured = false;

// Until a test configures the machine, the process's environment says whether it has a device, so
// that a host or a tool can offer frames to the stand-in without reaching into the module.
metal_standin::Machine machine() {
    // Returns a copy, so each caller works from one consistent set of settings even if a test
    // reconfigures meanwhile.
    std::lock_guard<std::mutex> lock(gStateMutex);
    if (gConfigured) return gMachine;
    metal_standin::Machine m;
    const char* asked = std::getenv(metal_standin::kDeviceSwitch);
    // Only the exact value "1" gives a device; unset, empty or any other value leaves it off.
    // Every other field keeps its default.
    m.hasDevice = asked && std::strcmp(asked, "1") == 0;
    return m;
}

// Reference counting as the platform does it. Every object holds one of these; the last release
// frees the whole object through destroy.
struct Object {
    // Starts at 1 in make, and the creator holds that reference.
    std::atomic<int> refs;
    // The enclosing object, which destroy needs in order to delete it as its full type.
    void* self;
    void (*destroy)(void* self);
};

// Deleting through the real type runs that type's destructor: Buffer frees memory it owns,
// CommandBuffer and Encoder release what they hold.
template <typename T>
void destroyAs(void* self) {
    delete static_cast<T*>(self);
    --gLiveObjects;
}

template <typename T>
T* make() {
    T* t = new T();
    // Every type passed to make must have an Object member named object.
    t->object.refs = 1;
    t->object.self = t;
    t->object.destroy = destroyAs<T>;
    ++gLiveObjects;
    return t;
}

void retainObject(Object* o) {
    if (o) ++o->refs;
}

void releaseObject(Object* o) {
    // Only the release that brings the count to zero destroys the object.
    if (o && --o->refs == 0) o->destroy(o->self);
}

// Each thread's stack of open pools: the objects handed to the innermost one, in order.
thread_local std::vector<Object*> tAutoreleased;
// Each entry is the size tAutoreleased had when that pool was pushed; a pool handle is its 1-based
// depth in this stack.
thread_local std::vector<size_t> tPoolMarks;

template <typename T>
T* autoreleased(T* t) {
    // With no pool open on this thread the object is never released.
    if (tPoolMarks.empty()) {
        ++gAutoreleasedWithoutPool;  // the platform leaks it, and so do we
        return t;
    }
    // The pool takes over the creation reference, so a caller given an autoreleased object must
    // not release it as well.
    tAutoreleased.push_back(&t->object);
    return t;
}

}  // namespace

namespace metal_bridge {

struct Error {
    Object object;
    std::string description;
};

struct Device {
    Object object;
};

struct Library {
    Object object;
    std::vector<std::string> functions;
};

struct Function {
    Object object;
    const metal_standin::KernelFunction* kernel;
};

struct Pipeline {
    Object object;
    const metal_standin::KernelFunction* kernel;
};

struct Queue {
    Object object;
};

struct Buffer {
    Object object;
    void* contents;
    uint64_t length;
    // True for memory allocated here and freed with the buffer; false for wrapped caller memory,
    // which the buffer never frees.
    bool owned;
    ~Buffer() {
        if (owned) std::free(contents);
    }
};

// One dispatch as encoded: the pipeline and buffers it holds references to, and its inline bytes.
struct Dispatch {
    // The dispatch holds one reference on its pipeline and on each bound buffer. Inline bytes are
    // copied, so they need none.
    Pipeline* pipeline = nullptr;
    Buffer* buffers[metal_standin::kMaxBindings] = {};
    std::vector<unsigned char> bytes[metal_standin::kMaxBindings];
    // Tells bytes that were bound, even zero of them, from a slot never set; runDispatch passes
    // null for a slot never set.
    bool hasBytes[metal_standin::kMaxBindings] = {};
    Size grid{}, threadgroup{};
};

// Drops the references but leaves the Dispatch itself intact, so the same Dispatch must not be
// passed here twice.
void releaseDispatch(Dispatch& d) {
    releaseObject(d.pipeline ? &d.pipeline->object : nullptr);
    for (Buffer* b : d.buffers) releaseObject(b ? &b->object : nullptr);
}

struct CommandBuffer {
    Object object;
    std::vector<Dispatch> work;
    int64_t status = kStatusNotEnqueued;
    // Set by waitUntilCompleted; until then commandBufferStatus and commandBufferError report
    // neither completion nor the error.
    bool waited = false;
    // An owned reference, set by commit when a dispatch is refused or breaks off.
    Error* error = nullptr;
    ~CommandBuffer() {
        for (Dispatch& d : work) releaseDispatch(d);
        releaseObject(error ? &error->object : nullptr);
    }
};

struct Encoder {
    Object object;
    CommandBuffer* commandBuffer;  // held until the encoder goes
    // dispatchThreads snapshots this, so a later setBuffer or setBytes affects only the dispatches
    // after it.
    Dispatch current;              // the bindings so far
    // Moved into the command buffer's work by endEncoding.
    std::vector<Dispatch> encoded;
    bool ended = false;
    ~Encoder() {
        // An encoder freed before endEncoding aborts the process, so a missing call shows up at
        // once when its pool pops.
        if (!ended) {
            std::fprintf(stderr, "metal stand-in: encoder freed without endEncoding\n");
            std::abort();
        }
        releaseDispatch(current);
        // Drops the reference computeCommandEncoder took, so a command buffer outlives every
        // encoder made on it.
        releaseObject(&commandBuffer->object);
    }
};

struct Bundle {
    Object object;
    // Kept without trailing slashes, so pathForResource can join names with a single "/".
    std::string path;
};

}  // namespace metal_bridge

namespace {

using namespace metal_bridge;

Error* makeError(const char* domain, int code, const char* text) {
    Error* e = make<Error>();
    // For example, domain "D", code 6 and text "x" give: Error Domain=D Code=6 "x"
    // UserInfo={NSLocalizedDescription=x}.
    e->description = std::string("Error Domain=") + domain + " Code=" + std::to_string(code) + " \"" +
                     text + "\" UserInfo={NSLocalizedDescription=" + text + "}";
    return e;
}

void setErrorSlot(Error** slot, Error* e) {
    // With a slot, the error goes to the innermost pool and the caller gets it unowned; with a
    // null slot, it is freed at once.
    if (slot) *slot = autoreleased(e);
    else releaseObject(&e->object);
}

bool isDirectory(const std::string& path) {
    struct stat st;
    // A path that stat cannot read counts as neither a directory nor a file; stat follows symbolic
    // links.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint64_t pageSize() { return (uint64_t)sysconf(_SC_PAGESIZE); }

Library* libraryHolding(std::vector<std::string> functions) {
    Library* l = make<Library>();
    l->functions = std::move(functions);
    return l;
}

// Runs the threads of one dispatch, threadgroup by threadgroup, spread over the CPU's threads; with
// rowLimit < grid height only the rows above it (a run that breaks off part way).
void runDispatch(const Dispatch& d, uint64_t rowLimit) {
    metal_standin::Bindings b{};
    for (int i = 0; i < metal_standin::kMaxBindings; ++i) {
        // A slot with no buffer or no bytes reaches the kernel as a null pointer.
        b.buffers[i] = d.buffers[i] ? d.buffers[i]->contents : nullptr;
        b.bytes[i] = d.hasBytes[i] ? d.bytes[i].data() : nullptr;
    }
    // commit calls this only after invalidDispatch has passed, which guarantees a pipeline and a
    // nonzero threadgroup width and height for the divisions below.
    const metal_standin::KernelEntry entry = d.pipeline->kernel->entry;
    const uint64_t tw = d.threadgroup.width, th = d.threadgroup.height;
    const uint64_t height = rowLimit < d.grid.height ? rowLimit : d.grid.height;
    // Ceiling division: a grid 100 wide with groups 32 wide gives 4 groups. The last group covers
    // x 96 to 99, because the inner loop stops at the grid width.
    const int64_t groupsX = (int64_t)((d.grid.width + tw - 1) / tw);
    const int64_t groupsY = (int64_t)((height + th - 1) / th);
#pragma omp parallel for collapse(2) schedule(dynamic)
    // Each (gy, gx) group is one unit of parallel work. The threads inside a group run one after
    // another, row by row, on a single CPU thread.
    for (int64_t gy = 0; gy < groupsY; ++gy) {
        for (int64_t gx = 0; gx < groupsX; ++gx) {
            for (uint64_t j = 0; j < th; ++j) {
                const uint64_t y = (uint64_t)gy * th + j;
                // break rather than continue, since y only grows within the group.
                if (y >= height) break;
                for (uint64_t i = 0; i < tw; ++i) {
                    const uint64_t x = (uint64_t)gx * tw + i;
                    if (x >= d.grid.width) break;
                    // The casts cannot truncate, because invalidDispatch refuses grids wider or
                    // taller than 0xffffffff.
                    entry(b, (uint32_t)x, (uint32_t)y);
                }
            }
        }
    }
}

// What the platform's validation would refuse before running a dispatch.
const char* invalidDispatch(const Dispatch& d) {
    if (!d.pipeline) return "No compute pipeline state set";
    const Size g = d.threadgroup;
    // Only two-dimensional groups pass: depth must be exactly 1, and width times height must not
    // exceed kMaxThreadsPerThreadgroup.
    if (g.width == 0 || g.height == 0 || g.depth != 1 ||
        g.width * g.height > kMaxThreadsPerThreadgroup)
        return "Invalid threadgroup size";
    if (d.grid.depth != 1 || d.grid.width > 0xffffffffu || d.grid.height > 0xffffffffu)
        return "Invalid grid size";
    return nullptr;
}

std::string stripTrailingSlashes(const std::string& path) {
    // A lone "/" is kept: "///" gives "/", and "a//" gives "a".
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    return path.substr(0, end);
}

}  // namespace

namespace metal_bridge {

void* autoreleasePoolPush() {
    tPoolMarks.push_back(tAutoreleased.size());
    // The handle is the new depth, so the outermost pool is 1, a nested one 2, and no handle is
    // ever 0.
    return reinterpret_cast<void*>(tPoolMarks.size());
}

void autoreleasePoolPop(void* pool) {
    const size_t depth = reinterpret_cast<size_t>(pool);
    if (depth == 0 || depth > tPoolMarks.size()) {
        std::fprintf(stderr, "metal stand-in: pop of a pool that is not open\n");
        std::abort();
    }
    // Popping a pool pops the pools inside it too.
    const size_t mark = tPoolMarks[depth - 1];
    tPoolMarks.resize(depth - 1);
    // Releases run newest first. An object autoreleased twice is released twice.
    while (tAutoreleased.size() > mark) {
        Object* o = tAutoreleased.back();
        tAutoreleased.pop_back();
        releaseObject(o);
    }
}

Device* createSystemDefaultDevice() {
    // Each call makes a new device object; no instance is shared between calls.
    if (!machine().hasDevice) return nullptr;
    ++gDevicesCreated;
    return make<Device>();
}

std::string deviceName(Device*) { return metal_standin::kDeviceName; }

Library* newLibraryWithFile(Device*, const std::string& path, Error** error) {
    {
        std::lock_guard<std::mutex> lock(gStateMutex);
        gLastLibraryPath = path;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        setErrorSlot(error, makeError("MTLLibraryErrorDomain", 6, "Library file not found"));
        return nullptr;
    }
    std::string line;
    std::vector<std::string> functions;
    // An empty file, or one with any other first line, is invalid (code 1), unlike a missing file
    // (code 6).
    const bool formatKnown = std::getline(file, line) && line == kLibraryFormatLine;
    // libraryFilesDamaged makes even a well-formed file come back invalid.
    bool wellFormed = formatKnown && !machine().libraryFilesDamaged;
    // Each later line must be one nonempty name made of letters, digits and underscores: "blur_h2"
    // passes, "blur-h" fails the whole library.
    while (wellFormed && std::getline(file, line)) {
        for (char c : line)
            if (!(std::isalnum((unsigned char)c) || c == '_')) wellFormed = false;
        if (line.empty()) wellFormed = false;
        functions.push_back(line);
    }
    if (!wellFormed) {
        setErrorSlot(error, makeError("MTLLibraryErrorDomain", 1, "Invalid library file"));
        return nullptr;
    }
    return libraryHolding(std::move(functions));
}

Library* newDefaultLibrary(Device*) {
    // Returns null before recording any path. Otherwise the library lists every built-in kernel by
    // name.
    if (machine().noDefaultLibrary) return nullptr;
    {
        std::lock_guard<std::mutex> lock(gStateMutex);
        gLastLibraryPath = "default";
    }
    int count = 0;
    const metal_standin::KernelFunction* kernels = metal_standin::builtinKernels(count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(kernels[i].name);
    return libraryHolding(std::move(names));
}

Function* newFunctionWithName(Library* library, const char* name) {
    if (machine().librariesLackKernel) return nullptr;
    bool named = false;
    for (const std::string& f : library->functions) named = named || f == name;
    const metal_standin::KernelFunction* kernel = metal_standin::findBuiltinKernel(name);
    // A function is made only when the library lists the name and a built-in kernel of that name
    // exists, so a library file may list a name that yields null.
    if (!named || !kernel) return nullptr;
    Function* f = make<Function>();
    f->kernel = kernel;
    return f;
}

Pipeline* newComputePipelineState(Device*, Function* function, Error** error) {
    if (machine().pipelineFails) {
        setErrorSlot(error, makeError("CompilerError", 2, "Compiler encountered an internal error"));
        return nullptr;
    }
    ++gPipelinesCreated;
    Pipeline* p = make<Pipeline>();
    // Copies the kernel pointer and takes no reference on the function, so releasing the function
    // afterwards leaves the pipeline usable.
    p->kernel = function->kernel;
    return p;
}

uint64_t threadExecutionWidth(Pipeline*) { return kThreadExecutionWidth; }
uint64_t maxTotalThreadsPerThreadgroup(Pipeline*) { return kMaxThreadsPerThreadgroup; }

Queue* newCommandQueue(Device*) {
    if (machine().queueFails) return nullptr;
    return make<Queue>();
}

Buffer* newBufferWithBytesNoCopy(Device*, void* bytes, uint64_t length) {
    const uint64_t page = pageSize();
    // Length and address must both be page multiples: with 4096-byte pages, 8192 bytes at an
    // aligned address are wrapped, while 8000 bytes give null. No copy is made, so kernels write
    // straight into the caller's memory.
    if (length == 0 || length > kMaxBufferLength || length % page != 0 ||
        reinterpret_cast<uintptr_t>(bytes) % page != 0)
        return nullptr;
    ++gBuffersWrapped;
    Buffer* b = make<Buffer>();
    b->contents = bytes;
    b->length = length;
    b->owned = false;
    return b;
}

Buffer* newBufferWithLength(Device*, uint64_t length) {
    if (length == 0 || length > kMaxBufferLength || machine().newBuffersFail) return nullptr;
    // calloc hands the kernels zeroed memory.
    void* memory = std::calloc(1, length);
    if (!memory) return nullptr;
    ++gBuffersMade;
    Buffer* b = make<Buffer>();
    b->contents = memory;
    b->length = length;
    b->owned = true;
    return b;
}

Buffer* newBufferWithBytes(Device*, const void* bytes, uint64_t length) {
    {
        std::lock_guard<std::mutex> lock(gStateMutex);
        // The count is taken before the length check, so a call refused for its length still uses
        // up a number.
        if (++gCopiedBuffers == gMachine.copiedBufferFailsAt) return nullptr;
    }
    if (length == 0 || length > kMaxBufferLength) return nullptr;
    void* memory = std::malloc(length);
    if (!memory) return nullptr;
    std::memcpy(memory, bytes, length);
    ++gBuffersCopied;
    Buffer* b = make<Buffer>();
    b->contents = memory;
    b->length = length;
    b->owned = true;
    return b;
}

void* bufferContents(Buffer* buffer) { return buffer->contents; }

CommandBuffer* commandBuffer(Queue*) {
    if (machine().noCommandBuffer) return nullptr;
    // The caller does not own the command buffer; it lives until the enclosing pool pops.
    return autoreleased(make<CommandBuffer>());
}

Encoder* computeCommandEncoder(CommandBuffer* commandBuffer) {
    Encoder* e = make<Encoder>();
    retainObject(&commandBuffer->object);
    e->commandBuffer = commandBuffer;
    return autoreleased(e);
}

void setComputePipelineState(Encoder* encoder, Pipeline* pipeline) {
    // Retaining before releasing keeps a pipeline that is set again from being freed in between.
    retainObject(&pipeline->object);
    releaseObject(encoder->current.pipeline ? &encoder->current.pipeline->object : nullptr);
    encoder->current.pipeline = pipeline;
}

void setBuffer(Encoder* encoder, Buffer* buffer, uint64_t offset, uint32_t index) {
    // Only offset 0 and slots below kMaxBindings are supported; anything else aborts rather than
    // failing quietly.
    if (index >= (uint32_t)metal_standin::kMaxBindings || offset != 0) {
        std::fprintf(stderr, "metal stand-in: binding %u at offset %llu is not supported\n", index,
                     (unsigned long long)offset);
        std::abort();
    }
    retainObject(buffer ? &buffer->object : nullptr);
    Buffer*& slot = encoder->current.buffers[index];
    releaseObject(slot ? &slot->object : nullptr);
    slot = buffer;
}

void setBytes(Encoder* encoder, const void* bytes, uint64_t length, uint32_t index) {
    if (index >= (uint32_t)metal_standin::kMaxBindings || length > 4096) {
        std::fprintf(stderr, "metal stand-in: inline bytes at %u are not supported\n", index);
        std::abort();
    }
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    // The bytes are copied here, so the caller may reuse its memory right after. A slot can hold
    // both a buffer and bytes, and runDispatch passes both.
    encoder->current.bytes[index].assign(p, p + length);
    encoder->current.hasBytes[index] = true;
}

void dispatchThreads(Encoder* encoder, Size grid, Size threadgroup) {
    // Copying a Dispatch copies only raw pointers; the retains below give the copy its own
    // references, while current keeps its own for later dispatches.
    Dispatch d = encoder->current;  // a copy of the bindings, holding its own references
    retainObject(d.pipeline ? &d.pipeline->object : nullptr);
    for (Buffer* b : d.buffers) retainObject(b ? &b->object : nullptr);
    d.grid = grid;
    d.threadgroup = threadgroup;
    encoder->encoded.push_back(std::move(d));
}

void endEncoding(Encoder* encoder) {
    // Moving hands each dispatch's references to the command buffer. A second endEncoding finds
    // nothing left to move.
    for (Dispatch& d : encoder->encoded) encoder->commandBuffer->work.push_back(std::move(d));
    encoder->encoded.clear();
    encoder->ended = true;
}

// The work runs as it is committed; the status says so only once the caller has waited.
void commit(CommandBuffer* cb) {
    const bool breaksOff = machine().commandBuffersFail;
    // Set before anything runs. It stays committed, failure or not, until a wait.
    cb->status = kStatusCommitted;
    for (const Dispatch& d : cb->work) {
        // The first refused dispatch stops the run: it and every later one never run, while the
        // earlier ones have already written their results.
        if (const char* fault = invalidDispatch(d)) {
            cb->error = makeError("MTLCommandBufferErrorDomain", 1, fault);
            return;
        }
        ++gDispatches;
        if (breaksOff) {
            // Runs only the upper half of the rows: a grid 1080 high runs rows 0 to 539, then
            // fails.
            runDispatch(d, d.grid.height / 2);
            cb->error = makeError("MTLCommandBufferErrorDomain", 1, "Internal Error (stand-in fault)");
            return;
        }
        runDispatch(d, d.grid.height);
    }
}

void waitUntilCompleted(CommandBuffer* cb) {
    // commit has already run the work, so a wait only sets the flag. A wait before commit changes
    // nothing.
    if (cb->status == kStatusCommitted) cb->waited = true;
}

int64_t commandBufferStatus(CommandBuffer* cb) {
    if (!cb->waited) return cb->status;
    return cb->error ? kCommandBufferStatusError : kStatusCompleted;
}

// Returned unowned: the command buffer keeps the reference and frees the error with itself.
Error* commandBufferError(CommandBuffer* cb) { return cb->waited ? cb->error : nullptr; }

std::string errorDescription(Error* error) { return error->description; }

// Objects obtained through autoreleased are freed when their pool pops and are not passed to
// these.
void release(Device* o) { releaseObject(&o->object); }
void release(Library* o) { releaseObject(&o->object); }
void release(Function* o) { releaseObject(&o->object); }
void release(Pipeline* o) { releaseObject(&o->object); }
void release(Queue* o) { releaseObject(&o->object); }
void release(Buffer* o) { releaseObject(&o->object); }

Bundle* bundleWithPath(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(gStateMutex);
        gBundlePathsAsked.push_back(path);
    }
    // The path is recorded even when it is not a directory and null is returned.
    if (!isDirectory(path)) return nullptr;
    Bundle* b = make<Bundle>();
    b->path = stripTrailingSlashes(path);
    return autoreleased(b);
}

// A bundle with a Contents folder keeps its resources in Contents/Resources; a flat one in Resources
// or at its top.
bool pathForResource(Bundle* bundle, const char* name, const char* type, std::string& path) {
    if (machine().bundleHasNoLibrary) return false;
    const std::string file = std::string(name) + "." + type;
    std::vector<std::string> places;
    // A Contents folder decides the search: with one, only Contents/Resources is searched; without
    // one, Resources first, then the bundle's top. The first existing file wins.
    if (isDirectory(bundle->path + "/Contents")) {
        places.push_back(bundle->path + "/Contents/Resources/" + file);
    } else {
        places.push_back(bundle->path + "/Resources/" + file);
        places.push_back(bundle->path + "/" + file);
    }
    for (const std::string& p : places) {
        if (isFile(p)) {
            path = p;
            return true;
        }
    }
    return false;
}

// "/tmp/scratch.tiff" -> "/tmp", "/tmp/lock/" -> "/tmp", "/tmp/" -> "/", "/" -> "/", "a" -> "".
std::string pathDeletingLastComponent(const std::string& path) {
    const std::string p = stripTrailingSlashes(path);
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) return "";
    if (p == "/") return "/";
    // "/tmp" gives "/", since its only slash is the root.
    if (slash == 0) return "/";
    // Stripping again turns "a//b" into "a" rather than "a/".
    return stripTrailingSlashes(p.substr(0, slash));
}

// "/tmp/scratch.tiff" -> "scratch.tiff", "/tmp/" -> "tmp", "/" -> "/", "" -> "".
std::string pathLastComponent(const std::string& path) {
    const std::string p = stripTrailingSlashes(path);
    if (p == "/") return p;
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

void logLine(const char* format, const char* object) {
    std::string line = format;
    const size_t at = line.find("%@");
    // Only the first "%@" is replaced; any other format text is left as it stands.
    if (at != std::string::npos) line.replace(at, 2, object ? object : "(null)");
    std::lock_guard<std::mutex> lock(gStateMutex);
    // The sink is called while gStateMutex is held, so it must not call any function here that
    // takes that lock.
    if (gLogSink) gLogSink(line, gLogContext);
    else std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace metal_bridge

namespace metal_standin {

void configure(const Machine& m) {
    std::lock_guard<std::mutex> lock(gStateMutex);
    gConfigured = true;
    gMachine = m;
    gCopiedBuffers = 0;
    gBundlePathsAsked.clear();
    gLastLibraryPath.clear();
    // gLiveObjects is left alone, since objects made under the previous configuration may still be
    // alive.
    gDevicesCreated = gPipelinesCreated = gBuffersWrapped = gBuffersMade = gBuffersCopied = 0;
    gDispatches = gAutoreleasedWithoutPool = 0;
}

void followEnvironment() {
    // Clears the settings, counters and recorded paths, then sends machine() back to the
    // environment; the two steps take the lock one after the other.
    configure(Machine{});
    std::lock_guard<std::mutex> lock(gStateMutex);
    gConfigured = false;
}

Counters counters() {
    // Each counter is read on its own, so work running concurrently can make the values disagree
    // with one another.
    return Counters{gDevicesCreated, gPipelinesCreated, gBuffersWrapped,         gBuffersMade,
                    gBuffersCopied,  gDispatches,       gAutoreleasedWithoutPool, gLiveObjects};
}

std::vector<std::string> bundlePathsAsked() {
    std::lock_guard<std::mutex> lock(gStateMutex);
    return gBundlePathsAsked;
}

std::string lastLibraryPath() {
    std::lock_guard<std::mutex> lock(gStateMutex);
    return gLastLibraryPath;
}

void setLogSink(LogSink sink, void* context) {
    std::lock_guard<std::mutex> lock(gStateMutex);
    gLogSink = sink;
    gLogContext = context;
}

// newLibraryWithFile accepts the result when every name is nonempty and made of letters, digits
// and underscores; an empty list gives a library with no functions.
std::string libraryFileContents(const std::vector<std::string>& functionNames) {
    std::string text = std::string(kLibraryFormatLine) + "\n";
    for (const std::string& name : functionNames) text += name + "\n";
    return text;
}

}  // namespace metal_standin
