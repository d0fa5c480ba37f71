// The platform operations the GPU backend uses, and nothing more: plain functions over opaque handles.
//
// The macOS build maps each one to Metal and Foundation (metal_bridge_apple.mm). Every other build
// links the stand-in of platform/metal_standin/, a CPU device that runs the same kernel source, so
// that the backend's logic is exercised on machines without Metal.
//
// Ownership is the platform's: what a new.../create... call returns belongs to the caller, who gives
// it back with release(). Command buffers, encoders, errors and bundles belong to the innermost open
// autorelease pool and stay valid until that pool is popped.
#pragma once

#include <cstdint>
#include <string>

namespace metal_bridge {

struct Device;
struct Library;
struct Function;
struct Pipeline;
struct Queue;
struct Buffer;
struct CommandBuffer;
struct Encoder;
struct Error;
struct Bundle;

struct Size {
    uint64_t width, height, depth;
};

// The command buffer's status once the wait has returned: the run failed and its error says why.
constexpr int64_t kCommandBufferStatusError = 5;

// Autorelease pools (objc_autoreleasePoolPush / objc_autoreleasePoolPop).
void* autoreleasePoolPush();
void autoreleasePoolPop(void* pool);

// The system default device, or null when the machine has none.
Device* createSystemDefaultDevice();
std::string deviceName(Device* device);

// A library from the file at path (made into a file URL), or null with *error set.
Library* newLibraryWithFile(Device* device, const std::string& path, Error** error);
// The library built into the loaded program, or null.
Library* newDefaultLibrary(Device* device);
Function* newFunctionWithName(Library* library, const char* name);
// Null with *error set when the pipeline cannot be made.
Pipeline* newComputePipelineState(Device* device, Function* function, Error** error);
uint64_t threadExecutionWidth(Pipeline* pipeline);
uint64_t maxTotalThreadsPerThreadgroup(Pipeline* pipeline);
Queue* newCommandQueue(Device* device);

// Shared storage, default CPU cache mode (options 0) for all three.
// A buffer over the caller's memory, never freed by the buffer; null when the platform declines
// that memory (it takes page-aligned memory of a page-multiple length).
Buffer* newBufferWithBytesNoCopy(Device* device, void* bytes, uint64_t length);
Buffer* newBufferWithLength(Device* device, uint64_t length);
// A buffer holding a copy of length bytes taken now.
Buffer* newBufferWithBytes(Device* device, const void* bytes, uint64_t length);
void* bufferContents(Buffer* buffer);

CommandBuffer* commandBuffer(Queue* queue);
Encoder* computeCommandEncoder(CommandBuffer* commandBuffer);
void setComputePipelineState(Encoder* encoder, Pipeline* pipeline);
void setBuffer(Encoder* encoder, Buffer* buffer, uint64_t offset, uint32_t index);
void setBytes(Encoder* encoder, const void* bytes, uint64_t length, uint32_t index);
void dispatchThreads(Encoder* encoder, Size grid, Size threadgroup);
void endEncoding(Encoder* encoder);
void commit(CommandBuffer* commandBuffer);
void waitUntilCompleted(CommandBuffer* commandBuffer);
int64_t commandBufferStatus(CommandBuffer* commandBuffer);
Error* commandBufferError(CommandBuffer* commandBuffer);

// The object's description, as "%@" prints it.
std::string errorDescription(Error* error);

void release(Device* device);
void release(Library* library);
void release(Function* function);
void release(Pipeline* pipeline);
void release(Queue* queue);
void release(Buffer* buffer);

// NSBundle bundleWithPath: (null when there is no such bundle) and pathForResource:ofType:.
Bundle* bundleWithPath(const std::string& path);
bool pathForResource(Bundle* bundle, const char* name, const char* type, std::string& path);

// NSString's path operations: stringByDeletingLastPathComponent and lastPathComponent.
std::string pathDeletingLastComponent(const std::string& path);
std::string pathLastComponent(const std::string& path);

// dladdr: the file path of the loaded module that holds address. The same call on every POSIX
// system, so both builds share one definition (module_path.cpp).
bool modulePathOfAddress(const void* address, std::string& path);

// NSLog: one line; "%@" in format stands for object, "(null)" when there is none.
void logLine(const char* format, const char* object);

}  // namespace metal_bridge
