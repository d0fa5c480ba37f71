// The plug-in property list (PiPL): what the host reads from the module's resources before it ever
// calls the entry point. The one table from which the build writes the Windows resource and the
// macOS resource payload; version and flags are the very values global setup answers.
#pragma once

#include <cstdint>

#include "effect/effect_identity.h"

enum class PiplData {
    FourCharCode,  // a 32-bit four-character code
    PascalString,  // one length byte, then the characters
    CString,       // the characters and a zero byte
    Long,          // a 32-bit number
    Short,         // a 16-bit number
    VersionPair,   // major and minor as two 16-bit numbers, major first
    EntryPoints,   // stands for the platform's entry-point properties, one per processor key
};

struct PiplProperty {
    const char* key;  // four characters; null for the entry points, whose keys are the platform's
    PiplData kind;
    uint32_t number;  // Long, Short and VersionPair
    const char* text;  // PascalString, CString, FourCharCode, and EntryPoints' function name
};

// A version pair held in one number for the table: major in the high 16 bits, minor in the low. The
// list itself stores two 16-bit words, major first, each in the list's byte order.
constexpr uint32_t piplVersion(uint32_t major, uint32_t minor) { return (major << 16) | minor; }

constexpr const char* kPiplVendor = "8BIM";

// An entry point's key names the processor whose code it points into; the host looks up only the key
// of the processor it runs on. Windows reads the function's name as a C string, macOS as a Pascal
// string: a zero-terminated name there would be read as a length of 69 ('E') and not be found.
struct PiplEntryPoint {
    const char* key;
    PiplData kind;  // CString or PascalString
};

constexpr PiplEntryPoint kPiplEntryPointsWindows[] = {
    {"8664", PiplData::CString},  // x86-64 Windows
};
// The bundle is universal: an Intel host (or one under Rosetta) looks up mi64, a host on Apple
// silicon ma64; both name the same function, present in either slice of the executable.
constexpr PiplEntryPoint kPiplEntryPointsMac[] = {
    {"mi64", PiplData::PascalString},  // x86-64 macOS
    {"ma64", PiplData::PascalString},  // arm64 macOS
};

constexpr PiplProperty kPiplProperties[] = {
    {"kind", PiplData::FourCharCode, 0, "eFKT"},  // an After Effects effect
    {"name", PiplData::PascalString, 0, kEffectName},
    {"catg", PiplData::PascalString, 0, kEffectCategory},
    {nullptr, PiplData::EntryPoints, 0, kEffectEntryPoint},
    {"ePVR", PiplData::VersionPair, piplVersion(2, 0), nullptr},    // property-list format 2.0
    {"eSVR", PiplData::VersionPair, piplVersion(13, 28), nullptr},  // effect interface 13.28
    {"eVER", PiplData::Long, kEffectVersion, nullptr},
    {"eINF", PiplData::Short, 0, nullptr},
    {"eGLO", PiplData::Long, static_cast<uint32_t>(kEffectOutFlags), nullptr},
    {"eGL2", PiplData::Long, static_cast<uint32_t>(kEffectOutFlags2), nullptr},
    {"eMNA", PiplData::PascalString, 0, kEffectMatchName},
    {"aeFL", PiplData::Long, 8, nullptr},  // reserved info
};
