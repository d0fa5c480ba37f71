/*
 * Holds the suites a simulated host serves and answers the basic suite's acquire and release by
 * name and version. For each suite it counts the requests, the hand-outs and the releases. The
 * counters are atomics, and find reads entries without a lock, which relies on add no longer being
 * called once commands run. A test switches a suite's mode to simulate a missing or broken suite,
 * then reads the counts or imbalance().
 */
#include "suite_registry.h"

#include <cstring>
#include <stdexcept>

namespace simhost {

void SuiteRegistry::add(const char* name, int32_t version, const void* table) {
    auto e = std::make_unique<SuiteEntry>();
    e->name = name;
    e->version = version;
    e->table = table;
    entries.push_back(std::move(e));
}

// Both version and exact name must match, and a null name matches nothing. The first match wins,
// so a second add of the same name and version is never reached.
SuiteEntry* SuiteRegistry::find(const char* name, int32_t version) const {
    if (!name) return nullptr;
    for (const auto& e : entries) {
        if (e->version == version && std::strcmp(e->name.c_str(), name) == 0) return e.get();
    }
    return nullptr;
}

// Used by the test-facing queries, which treat an unknown suite as a mistake and throw, unlike
// acquire.
SuiteEntry& SuiteRegistry::entry(const std::string& name, int32_t version) const {
    SuiteEntry* e = find(name.c_str(), version);
    if (!e) throw std::invalid_argument("the host serves no suite " + name + " " + std::to_string(version));
    return *e;
}

void SuiteRegistry::setMode(const std::string& name, int32_t version, SuiteMode mode) {
    entry(name, version).mode = mode;
}

int SuiteRegistry::attempts(const std::string& name, int32_t version) const {
    return entry(name, version).attempts;
}
int SuiteRegistry::acquires(const std::string& name, int32_t version) const {
    return entry(name, version).acquires;
}
int SuiteRegistry::releases(const std::string& name, int32_t version) const {
    return entry(name, version).releases;
}

// Adds the requests for names the registry does not hold, since those have no entry of their own.
int SuiteRegistry::totalAttempts() const {
    int n = unknownAttempts;
    for (const auto& e : entries) n += e->attempts;
    return n;
}

int SuiteRegistry::totalAcquires() const {
    int n = 0;
    for (const auto& e : entries) n += e->acquires;
    return n;
}

std::string SuiteRegistry::imbalance() const {
    std::string out;
    for (const auto& e : entries) {
        if (e->acquires != e->releases) {
            // Example: a suite acquired twice and released once adds "name version: acquired 2,
            // released 1; ".
            out += e->name + " " + std::to_string(e->version) + ": acquired " +
                   std::to_string(e->acquires) + ", released " + std::to_string(e->releases) + "; ";
        }
    }
    if (strayReleases) out += std::to_string(strayReleases) + " release(s) of unknown suites; ";
    return out;
}

void SuiteRegistry::resetCounts() {
    for (auto& e : entries) {
        e->attempts = 0;
        e->acquires = 0;
        e->releases = 0;
    }
    unknownAttempts = 0;
    strayReleases = 0;
}

SPErr SuiteRegistry::acquire(const char* name, int32_t version, const void** suite) {
    SuiteEntry* e = find(name, version);
    if (!e) {
        ++unknownAttempts;
        return kSPSuiteNotFoundError;
    }
    ++e->attempts;
    // Every mode counts the attempt, but only Available counts an acquire. A release after a
    // NullPointer answer or a failed acquire therefore shows up in imbalance().
    switch (e->mode.load()) {
        case SuiteMode::Available:
            ++e->acquires;
            *suite = e->table;
            return kSPNoError;
        case SuiteMode::NullPointer:
            *suite = nullptr;
            return kSPNoError;
        // The table is written, yet the case falls through to the not-found error without counting
        // an acquire.
        case SuiteMode::ErrorWithTable:
            *suite = e->table;
            break;
        case SuiteMode::Missing:
            break;
    }
    return kSPSuiteNotFoundError;
}

SPErr SuiteRegistry::release(const char* name, int32_t version) {
    SuiteEntry* e = find(name, version);
    if (!e) {
        ++strayReleases;
        return kSPSuiteNotFoundError;
    }
    // A release is counted for a known suite whatever its mode or earlier acquires.
    ++e->releases;
    return kSPNoError;
}

}  // namespace simhost
