// The suites a simulated host serves, by name and version, with a count of every acquire and
// release so that a test can see that each path released what it took.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SPBasic.h"

namespace simhost {

enum class SuiteMode {
    Available,    // served
    Missing,      // the acquire fails with kSPSuiteNotFoundError and writes nothing
    NullPointer,  // the acquire reports success but hands out a null table
    ErrorWithTable,  // the acquire fails with kSPSuiteNotFoundError yet writes the table
};

struct SuiteEntry {
    std::string name;
    int32_t version = 0;
    const void* table = nullptr;
    std::atomic<SuiteMode> mode{SuiteMode::Available};
    std::atomic<int> attempts{0};  // every AcquireSuite call for it
    std::atomic<int> acquires{0};  // those that handed out the table
    std::atomic<int> releases{0};
};

class SuiteRegistry {
public:
    void add(const char* name, int32_t version, const void* table);

    void setMode(const std::string& name, int32_t version, SuiteMode mode);
    void remove(const std::string& name, int32_t version) { setMode(name, version, SuiteMode::Missing); }

    int attempts(const std::string& name, int32_t version) const;
    int acquires(const std::string& name, int32_t version) const;
    int releases(const std::string& name, int32_t version) const;
    int totalAttempts() const;
    int totalAcquires() const;

    // Empty when every suite was released exactly as often as it was handed out and nothing else
    // was released; otherwise a description of what is off.
    std::string imbalance() const;

    void resetCounts();

    // The basic suite's two operations.
    SPErr acquire(const char* name, int32_t version, const void** suite);
    SPErr release(const char* name, int32_t version);

private:
    SuiteEntry* find(const char* name, int32_t version) const;
    SuiteEntry& entry(const std::string& name, int32_t version) const;

    std::vector<std::unique_ptr<SuiteEntry>> entries;  // fixed once the host is built
    std::atomic<int> unknownAttempts{0};
    std::atomic<int> strayReleases{0};  // releases of suites the host does not serve
};

}  // namespace simhost
