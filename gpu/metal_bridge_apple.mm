// The platform operations of metal_bridge.h on macOS: Metal, Foundation and the Objective-C runtime.
//
// Built without ARC (-fno-objc-arc): the bridge hands out the platform's own references, so that
// new... results are owned by the caller and given back with release(), and autoreleased objects
// (command buffers, encoders, errors, bundles, strings) live until the caller's pool is popped.
#import <Foundation/Foundation.h>
#import <Metal/Metal.h>


#include "gpu/metal_bridge.h"

#if __has_feature(objc_arc)
#error "metal_bridge_apple.mm hands out owned references and must be built with -fno-objc-arc"
#endif

// Exported by the Objective-C runtime; not declared by a public header.
extern "C" void* objc_autoreleasePoolPush(void);
extern "C" void objc_autoreleasePoolPop(void* pool);

namespace {

// The opaque handles are the objects themselves.
template <typename Handle>
Handle* handle(id object) {
    return static_cast<Handle*>(static_cast<void*>(object));
}

template <typename ObjectType>
ObjectType asObject(const void* h) {
    return (ObjectType)(id)h;
}

NSString* nsString(const std::string& s) { return [NSString stringWithUTF8String:s.c_str()]; }

std::string stdString(NSString* s) {
    const char* utf8 = s ? [s UTF8String] : nullptr;
    return utf8 ? std::string(utf8) : std::string();
}

}  // namespace

namespace metal_bridge {

void* autoreleasePoolPush() { return objc_autoreleasePoolPush(); }

void autoreleasePoolPop(void* pool) { objc_autoreleasePoolPop(pool); }

Device* createSystemDefaultDevice() { return handle<Device>(MTLCreateSystemDefaultDevice()); }

std::string deviceName(Device* device) { return stdString([asObject<id<MTLDevice>>(device) name]); }

Library* newLibraryWithFile(Device* device, const std::string& path, Error** error) {
    NSURL* url = [NSURL fileURLWithPath:nsString(path)];
    NSError* nsError = nil;
    id<MTLLibrary> library = [asObject<id<MTLDevice>>(device) newLibraryWithURL:url error:&nsError];
    if (!library && error) *error = handle<Error>(nsError);
    return handle<Library>(library);
}

Library* newDefaultLibrary(Device* device) {
    return handle<Library>([asObject<id<MTLDevice>>(device) newDefaultLibrary]);
}

Function* newFunctionWithName(Library* library, const char* name) {
    NSString* functionName = [NSString stringWithUTF8String:name];
    return handle<Function>([asObject<id<MTLLibrary>>(library) newFunctionWithName:functionName]);
}

Pipeline* newComputePipelineState(Device* device, Function* function, Error** error) {
    NSError* nsError = nil;
    id<MTLComputePipelineState> pipeline = [asObject<id<MTLDevice>>(device)
        newComputePipelineStateWithFunction:asObject<id<MTLFunction>>(function)
                                      error:&nsError];
    if (!pipeline && error) *error = handle<Error>(nsError);
    return handle<Pipeline>(pipeline);
}

uint64_t threadExecutionWidth(Pipeline* pipeline) {
    return (uint64_t)[asObject<id<MTLComputePipelineState>>(pipeline) threadExecutionWidth];
}

uint64_t maxTotalThreadsPerThreadgroup(Pipeline* pipeline) {
    return (uint64_t)[asObject<id<MTLComputePipelineState>>(pipeline) maxTotalThreadsPerThreadgroup];
}

Queue* newCommandQueue(Device* device) {
    return handle<Queue>([asObject<id<MTLDevice>>(device) newCommandQueue]);
}

Buffer* newBufferWithBytesNoCopy(Device* device, void* bytes, uint64_t length) {
    return handle<Buffer>([asObject<id<MTLDevice>>(device) newBufferWithBytesNoCopy:bytes
                                                                           length:(NSUInteger)length
                                                                          options:0
                                                                      deallocator:nil]);
}

Buffer* newBufferWithLength(Device* device, uint64_t length) {
    return handle<Buffer>([asObject<id<MTLDevice>>(device) newBufferWithLength:(NSUInteger)length
                                                                     options:0]);
}

Buffer* newBufferWithBytes(Device* device, const void* bytes, uint64_t length) {
    return handle<Buffer>([asObject<id<MTLDevice>>(device) newBufferWithBytes:bytes
                                                                     length:(NSUInteger)length
                                                                    options:0]);
}

void* bufferContents(Buffer* buffer) { return [asObject<id<MTLBuffer>>(buffer) contents]; }

CommandBuffer* commandBuffer(Queue* queue) {
    return handle<CommandBuffer>([asObject<id<MTLCommandQueue>>(queue) commandBuffer]);
}

Encoder* computeCommandEncoder(CommandBuffer* commandBuffer) {
    return handle<Encoder>([asObject<id<MTLCommandBuffer>>(commandBuffer) computeCommandEncoder]);
}

void setComputePipelineState(Encoder* encoder, Pipeline* pipeline) {
    [asObject<id<MTLComputeCommandEncoder>>(encoder)
        setComputePipelineState:asObject<id<MTLComputePipelineState>>(pipeline)];
}

void setBuffer(Encoder* encoder, Buffer* buffer, uint64_t offset, uint32_t index) {
    [asObject<id<MTLComputeCommandEncoder>>(encoder) setBuffer:asObject<id<MTLBuffer>>(buffer)
                                                      offset:(NSUInteger)offset
                                                     atIndex:(NSUInteger)index];
}

void setBytes(Encoder* encoder, const void* bytes, uint64_t length, uint32_t index) {
    [asObject<id<MTLComputeCommandEncoder>>(encoder) setBytes:bytes
                                                     length:(NSUInteger)length
                                                    atIndex:(NSUInteger)index];
}

void dispatchThreads(Encoder* encoder, Size grid, Size threadgroup) {
    [asObject<id<MTLComputeCommandEncoder>>(encoder)
              dispatchThreads:MTLSizeMake((NSUInteger)grid.width, (NSUInteger)grid.height,
                                          (NSUInteger)grid.depth)
        threadsPerThreadgroup:MTLSizeMake((NSUInteger)threadgroup.width,
                                          (NSUInteger)threadgroup.height,
                                          (NSUInteger)threadgroup.depth)];
}

void endEncoding(Encoder* encoder) { [asObject<id<MTLComputeCommandEncoder>>(encoder) endEncoding]; }

void commit(CommandBuffer* commandBuffer) { [asObject<id<MTLCommandBuffer>>(commandBuffer) commit]; }

void waitUntilCompleted(CommandBuffer* commandBuffer) {
    [asObject<id<MTLCommandBuffer>>(commandBuffer) waitUntilCompleted];
}

int64_t commandBufferStatus(CommandBuffer* commandBuffer) {
    return (int64_t)[asObject<id<MTLCommandBuffer>>(commandBuffer) status];
}

Error* commandBufferError(CommandBuffer* commandBuffer) {
    return handle<Error>([asObject<id<MTLCommandBuffer>>(commandBuffer) error]);
}

std::string errorDescription(Error* error) { return stdString([asObject<NSError*>(error) description]); }

void release(Device* o) { [asObject<id>(o) release]; }
void release(Library* o) { [asObject<id>(o) release]; }
void release(Function* o) { [asObject<id>(o) release]; }
void release(Pipeline* o) { [asObject<id>(o) release]; }
void release(Queue* o) { [asObject<id>(o) release]; }
void release(Buffer* o) { [asObject<id>(o) release]; }

Bundle* bundleWithPath(const std::string& path) {
    return handle<Bundle>([NSBundle bundleWithPath:nsString(path)]);
}

bool pathForResource(Bundle* bundle, const char* name, const char* type, std::string& path) {
    NSString* found = [asObject<NSBundle*>(bundle) pathForResource:[NSString stringWithUTF8String:name]
                                                          ofType:[NSString stringWithUTF8String:type]];
    if (!found) return false;
    path = stdString(found);
    return true;
}

std::string pathDeletingLastComponent(const std::string& path) {
    return stdString([nsString(path) stringByDeletingLastPathComponent]);
}

std::string pathLastComponent(const std::string& path) {
    return stdString([nsString(path) lastPathComponent]);
}

void logLine(const char* format, const char* object) {
    NSString* text = object ? [NSString stringWithUTF8String:object] : nil;
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
#pragma clang diagnostic ignored "-Wformat-security"
    NSLog([NSString stringWithUTF8String:format], text);
#pragma clang diagnostic pop
}

}  // namespace metal_bridge
