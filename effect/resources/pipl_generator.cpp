// Writes the property list for both platforms into the folder given as the only argument:
//   pipl_windows.bin  resource data of type PiPL, little-endian, with the leading reserved word;
//   pipl_macos.bin    the same list big-endian, with the macOS entry points;
//   zentrolith_pipl.rc  the Windows resource script that embeds pipl_windows.bin as PiPL 16000.
// Runs at build time on the build machine.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "effect/resources/pipl_table.h"

namespace {

enum class Endian { Little, Big };

struct Writer {
    Endian endian;
    std::vector<unsigned char> bytes;

    void u8(uint32_t v) { bytes.push_back(static_cast<unsigned char>(v & 0xff)); }
    void u16(uint32_t v) {
        if (endian == Endian::Big) {
            u8(v >> 8);
            u8(v);
        } else {
            u8(v);
            u8(v >> 8);
        }
    }
    void u32(uint32_t v) {
        if (endian == Endian::Big) {
            u16(v >> 16);
            u16(v);
        } else {
            u16(v);
            u16(v >> 16);
        }
    }
    // A four-character code is a 32-bit number, so little-endian data shows it byte-reversed.
    void code(const char* c) {
        u32((uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
            (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3])));
    }
    void raw(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
};

bool isFourChars(const char* c) { return c && std::strlen(c) == 4; }

// The property's data before padding; empty (and false) when the table row is malformed.
bool propertyData(const PiplProperty& p, Endian endian, std::vector<unsigned char>& out) {
    Writer w{endian, {}};
    switch (p.kind) {
        case PiplData::FourCharCode:
            if (!isFourChars(p.text)) return false;
            w.code(p.text);
            break;
        case PiplData::PascalString: {
            const size_t n = std::strlen(p.text);
            if (n > 255) return false;
            w.u8(static_cast<uint32_t>(n));
            w.raw(p.text);
            break;
        }
        case PiplData::CString:
            w.raw(p.text);
            w.u8(0);
            break;
        case PiplData::Long:
            w.u32(p.number);
            break;
        case PiplData::Short:
            w.u16(p.number);
            break;
        case PiplData::VersionPair:
            // Two words, not one 32-bit number: the little-endian list must not swap the halves.
            w.u16(p.number >> 16);
            w.u16(p.number & 0xffff);
            break;
        case PiplData::EntryPoints:
            return false;  // a placeholder, expanded by buildList
    }
    out = w.bytes;
    return true;
}

void writeProperty(Writer& w, const char* key, std::vector<unsigned char> data) {
    w.code(kPiplVendor);
    w.code(key);
    w.u32(0);  // property id
    w.u32(static_cast<uint32_t>(data.size()));  // the length leaves out the padding
    while (data.size() % 4 != 0) data.push_back(0);
    w.bytes.insert(w.bytes.end(), data.begin(), data.end());
}

template <size_t N>
bool buildList(Endian endian, const PiplEntryPoint (&entryPoints)[N], std::vector<unsigned char>& out) {
    // The table's one entry-point row stands for N properties.
    const uint32_t count = sizeof(kPiplProperties) / sizeof(kPiplProperties[0]) - 1 + N;
    Writer w{endian, {}};
    if (endian == Endian::Little) w.u16(1);  // the Windows resource's reserved word
    w.u32(0);                                 // list version
    w.u32(count);
    for (const PiplProperty& row : kPiplProperties) {
        std::vector<PiplProperty> properties;
        if (row.kind == PiplData::EntryPoints) {
            for (const PiplEntryPoint& e : entryPoints) properties.push_back({e.key, e.kind, 0, row.text});
        } else {
            properties.push_back(row);
        }
        for (const PiplProperty& p : properties) {
            std::vector<unsigned char> data;
            if (!isFourChars(p.key) || !propertyData(p, endian, data)) {
                std::fprintf(stderr, "pipl: malformed property %s\n", p.key ? p.key : "(null)");
                return false;
            }
            writeProperty(w, p.key, data);
        }
    }
    out = w.bytes;
    return true;
}

bool writeFile(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "pipl: cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return (std::fclose(f) == 0) && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<unsigned char> windows, macos;
    if (!buildList(Endian::Little, kPiplEntryPointsWindows, windows)) return 1;
    if (!buildList(Endian::Big, kPiplEntryPointsMac, macos)) return 1;
    // The resource compiler is handed the binary by its full path, so it can run from any folder.
    const std::string rc =
        "// Generated at build time from effect/resources/pipl_table.h; do not edit.\n"
        "// 9, 1: LANG_ENGLISH, SUBLANG_ENGLISH_US.\n"
        "LANGUAGE 9, 1\n"
        "16000 PiPL \"" + dir + "/pipl_windows.bin\"\n";
    if (!writeFile(dir + "/pipl_windows.bin", windows.data(), windows.size())) return 1;
    if (!writeFile(dir + "/pipl_macos.bin", macos.data(), macos.size())) return 1;
    if (!writeFile(dir + "/zentrolith_pipl.rc", rc.data(), rc.size())) return 1;
    return 0;
}
