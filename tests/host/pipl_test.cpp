// The property lists the build wrote, read back by a reader of their own: the Windows resource
// (little-endian, reserved word first) and the macOS payload (big-endian), property by property, and
// whole against the lists written out here byte for byte. The Windows build also reads the list the
// way the host does, from the loaded module's resources.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct PiplEntry {
    std::string vendor;  // the four bytes as stored
    std::string key;
    uint32_t id = 0;
    Bytes data;  // without padding
};

struct PiplList {
    bool wellFormed = false;
    std::string fault;
    uint32_t reserved = 0;
    uint32_t version = 0;
    uint32_t count = 0;
    std::vector<PiplEntry> properties;
};

struct Reader {
    const Bytes& bytes;
    bool little;
    size_t pos = 0;

    bool has(size_t n) const { return pos + n <= bytes.size(); }
    uint32_t number(size_t n) {
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t b = bytes[pos + i];
            v |= little ? b << (8 * i) : b << (8 * (n - 1 - i));
        }
        pos += n;
        return v;
    }
    std::string chars(size_t n) {
        std::string s(bytes.begin() + static_cast<long>(pos), bytes.begin() + static_cast<long>(pos + n));
        pos += n;
        return s;
    }
};

PiplList readPipl(const Bytes& bytes, bool windows) {
    PiplList list;
    Reader r{bytes, windows};
    const size_t header = windows ? 10 : 8;
    if (!r.has(header)) {
        list.fault = "short header";
        return list;
    }
    if (windows) list.reserved = r.number(2);
    list.version = r.number(4);
    list.count = r.number(4);
    for (uint32_t i = 0; i < list.count; ++i) {
        if (!r.has(16)) {
            list.fault = "short property header";
            return list;
        }
        PiplEntry e;
        e.vendor = r.chars(4);
        e.key = r.chars(4);
        e.id = r.number(4);
        const uint32_t length = r.number(4);
        const size_t padded = (length + 3u) / 4u * 4u;
        if (!r.has(padded)) {
            list.fault = "property data runs past the end";
            return list;
        }
        e.data.assign(bytes.begin() + static_cast<long>(r.pos), bytes.begin() + static_cast<long>(r.pos + length));
        for (size_t k = length; k < padded; ++k) {
            if (bytes[r.pos + k] != 0) {
                list.fault = "non-zero padding";
                return list;
            }
        }
        r.pos += padded;
        list.properties.push_back(e);
    }
    if (r.pos != bytes.size()) {
        list.fault = "bytes after the last property";
        return list;
    }
    list.wellFormed = true;
    return list;
}

Bytes readFile(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Expected data, written out byte by byte.
Bytes u32(uint32_t v, bool little) {
    Bytes b{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return little ? Bytes(b.rbegin(), b.rend()) : b;
}
Bytes u16(uint32_t v, bool little) {
    Bytes b{uint8_t(v >> 8), uint8_t(v)};
    return little ? Bytes(b.rbegin(), b.rend()) : b;
}
Bytes pascal(const std::string& s) {
    Bytes b(s.size() + 1);
    b[0] = uint8_t(s.size());
    std::copy(s.begin(), s.end(), b.begin() + 1);
    return b;
}
Bytes cstring(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}
// A four-character code as stored: reversed in the little-endian list.
std::string stored(const std::string& code, bool little) {
    return little ? std::string(code.rbegin(), code.rend()) : code;
}
Bytes storedCode(const std::string& code, bool little) {
    const std::string s = stored(code, little);
    return Bytes(s.begin(), s.end());
}

struct Platform {
    const char* name;
    const char* path;  // null: resource PiPL 16000 of the loaded module
    bool windows;
};

// The entry points as each host reads them: Windows one C string, macOS a Pascal string for each of
// the universal bundle's two processors.
std::vector<std::pair<std::string, Bytes>> entryPoints(const Platform& p) {
    if (p.windows) return {{"8664", cstring("EffectMain")}};
    return {{"mi64", pascal("EffectMain")}, {"ma64", pascal("EffectMain")}};
}

std::string platformName(const ::testing::TestParamInfo<Platform>& info) { return info.param.name; }
void PrintTo(const Platform& p, std::ostream* os) { *os << p.name; }

Bytes listBytes(const Platform& p, const simhost::PluginModule& module) {
    if (p.path) return readFile(p.path);
    Bytes bytes;
    simhost::readModuleResource(module, "PiPL", 16000, bytes);
    return bytes;
}

// Both lists whole, byte for byte as the hosts read them. Each line is one property: vendor, key,
// id, length, then the data padded to four bytes. The Windows list leads with its reserved word and
// stores every number little-endian, four-character codes included, so they read reversed. Its entry
// point is a C string; the macOS list's two are Pascal strings (length byte 10, no zero byte).
const char kWindowsList[] =
    "\x01\x00" "\x00\x00\x00\x00" "\x0c\x00\x00\x00"
    "MIB8dnik" "\x00\x00\x00\x00" "\x04\x00\x00\x00" "TKFe"
    "MIB8eman" "\x00\x00\x00\x00" "\x0b\x00\x00\x00" "\x0a" "Zentrolith" "\x00"
    "MIB8gtac" "\x00\x00\x00\x00" "\x09\x00\x00\x00" "\x08" "Generate" "\x00\x00\x00"
    "MIB84668" "\x00\x00\x00\x00" "\x0b\x00\x00\x00" "EffectMain" "\x00\x00"
    "MIB8RVPe" "\x00\x00\x00\x00" "\x04\x00\x00\x00" "\x02\x00" "\x00\x00"
    "MIB8RVSe" "\x00\x00\x00\x00" "\x04\x00\x00\x00" "\x0d\x00" "\x1c\x00"
    "MIB8REVe" "\x00\x00\x00\x00" "\x04\x00\x00\x00" "\x01\x00\x08\x00"
    "MIB8FNIe" "\x00\x00\x00\x00" "\x02\x00\x00\x00" "\x00\x00" "\x00\x00"
    "MIB8OLGe" "\x00\x00\x00\x00" "\x04\x00\x00\x00" "\x04\x00\x00\x02"
    "MIB82LGe" "\x00\x00\x00\x00" "\x04\x00\x00\x00" "\x02\x00\x00\x08"
    "MIB8ANMe" "\x00\x00\x00\x00" "\x11\x00\x00\x00" "\x10" "Mirel_Zentrolith" "\x00\x00\x00"
    "MIB8LFea" "\x00\x00\x00\x00" "\x04\x00\x00\x00" "\x08\x00\x00\x00";
const char kMacList[] =
    "\x00\x00\x00\x00" "\x00\x00\x00\x0d"
    "8BIMkind" "\x00\x00\x00\x00" "\x00\x00\x00\x04" "eFKT"
    "8BIMname" "\x00\x00\x00\x00" "\x00\x00\x00\x0b" "\x0a" "Zentrolith" "\x00"
    "8BIMcatg" "\x00\x00\x00\x00" "\x00\x00\x00\x09" "\x08" "Generate" "\x00\x00\x00"
    "8BIMmi64" "\x00\x00\x00\x00" "\x00\x00\x00\x0b" "\x0a" "EffectMain" "\x00"
    "8BIMma64" "\x00\x00\x00\x00" "\x00\x00\x00\x0b" "\x0a" "EffectMain" "\x00"
    "8BIMePVR" "\x00\x00\x00\x00" "\x00\x00\x00\x04" "\x00\x02" "\x00\x00"
    "8BIMeSVR" "\x00\x00\x00\x00" "\x00\x00\x00\x04" "\x00\x0d" "\x00\x1c"
    "8BIMeVER" "\x00\x00\x00\x00" "\x00\x00\x00\x04" "\x00\x08\x00\x01"
    "8BIMeINF" "\x00\x00\x00\x00" "\x00\x00\x00\x02" "\x00\x00" "\x00\x00"
    "8BIMeGLO" "\x00\x00\x00\x00" "\x00\x00\x00\x04" "\x02\x00\x00\x04"
    "8BIMeGL2" "\x00\x00\x00\x00" "\x00\x00\x00\x04" "\x08\x00\x00\x02"
    "8BIMeMNA" "\x00\x00\x00\x00" "\x00\x00\x00\x11" "\x10" "Mirel_Zentrolith" "\x00\x00\x00"
    "8BIMaeFL" "\x00\x00\x00\x00" "\x00\x00\x00\x04" "\x00\x00\x00\x08";

// The literal without the terminating zero the compiler adds.
template <size_t N>
Bytes literalBytes(const char (&list)[N]) {
    return Bytes(list, list + N - 1);
}

uint32_t numberOf(const Bytes& data, bool little) {
    const Bytes copy = data;
    Reader r{copy, little};
    return r.number(data.size());
}

}  // namespace

class PiplTest : public PluginTest, public ::testing::WithParamInterface<Platform> {};

TEST_P(PiplTest, HoldsThePropertiesInOrder) {
    const Platform& p = GetParam();
    const bool le = p.windows;
    const PiplList list = readPipl(listBytes(p, host.plugin()), le);
    ASSERT_TRUE(list.wellFormed) << list.fault;
    if (p.windows) {
        EXPECT_EQ(list.reserved, 1u);
    }
    EXPECT_EQ(list.version, 0u);

    std::vector<std::pair<std::string, Bytes>> expected = {
        {"kind", storedCode("eFKT", le)},
        {"name", pascal("Zentrolith")},
        {"catg", pascal("Generate")},
    };
    for (const auto& entry : entryPoints(p)) expected.push_back(entry);
    expected.insert(expected.end(), {
        // Each version pair is two 16-bit words, major first: 2.0 and 13.28.
        {"ePVR", le ? Bytes{0x02, 0x00, 0x00, 0x00} : Bytes{0x00, 0x02, 0x00, 0x00}},
        {"eSVR", le ? Bytes{0x0d, 0x00, 0x1c, 0x00} : Bytes{0x00, 0x0d, 0x00, 0x1c}},
        {"eVER", u32(0x00080001, le)},
        {"eINF", u16(0, le)},
        {"eGLO", u32(0x02000004, le)},
        {"eGL2", u32(0x08000002, le)},
        {"eMNA", pascal("Mirel_Zentrolith")},
        {"aeFL", u32(8, le)},
    });
    EXPECT_EQ(list.count, expected.size());
    ASSERT_EQ(list.properties.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        const PiplEntry& e = list.properties[i];
        EXPECT_EQ(e.vendor, stored("8BIM", le));
        EXPECT_EQ(e.key, stored(expected[i].first, le));
        EXPECT_EQ(e.id, 0u);
        EXPECT_EQ(e.data, expected[i].second);
    }
}

TEST_P(PiplTest, VersionAndFlagsEqualWhatGlobalSetupAnswers) {
    const Platform& p = GetParam();
    const PiplList list = readPipl(listBytes(p, host.plugin()), p.windows);
    ASSERT_TRUE(list.wellFormed) << list.fault;
    const auto number = [&](const char* key) {
        for (const PiplEntry& e : list.properties) {
            if (e.key == stored(key, p.windows)) return numberOf(e.data, p.windows);
        }
        ADD_FAILURE() << "no property " << key;
        return 0u;
    };

    simhost::CommandRecords r = host.newRecords();
    ASSERT_EQ(send(PF_Cmd_GLOBAL_SETUP, r), PF_Err_NONE);
    EXPECT_EQ(number("eVER"), r.out.my_version);
    EXPECT_EQ(number("eGLO"), static_cast<uint32_t>(r.out.out_flags));
    EXPECT_EQ(number("eGL2"), static_cast<uint32_t>(r.out.out_flags2));
}

TEST_P(PiplTest, IsTheExpectedListByteForByte) {
    const Platform& p = GetParam();
    const Bytes expected = p.windows ? literalBytes(kWindowsList) : literalBytes(kMacList);
    EXPECT_EQ(listBytes(p, host.plugin()), expected);
}

INSTANTIATE_TEST_SUITE_P(Platforms, PiplTest,
                         ::testing::Values(Platform{"Windows", ZENTROLITH_PIPL_WINDOWS, true},
#if defined(_WIN32)
                                           Platform{"WindowsModule", nullptr, true},
#endif
                                           Platform{"macOS", ZENTROLITH_PIPL_MACOS, false}),
                         platformName);
