/*
 * Moves host images between their premultiplied in-memory pixels and PNG or OpenEXR files. Writers
 * convert each pixel to the file's form, either straight big-endian PNG rows or four float planes,
 * hand them to the library and commit a temporary file. Readers decode into the depth the caller
 * asks for and premultiply. All conversion goes through readPixel and storePixel, which know the
 * three host layouts with alpha first. libpng failures come back through a PngReport filled by the
 * error and warning callbacks, and the read, write and check functions answer an empty string or a
 * one-line reason.
 */
#include "image_files.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfRgbaFile.h>
#include <ImfVersion.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "frame_memory.h"
#include "temp_file.h"

namespace {

// Folds only s to lower case, so the suffix must be given in lower case: "FRAME.PNG" ends with
// ".png".
bool endsWith(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower((unsigned char)s[s.size() - n + i]) != suffix[i]) return false;
    return true;
}

// Channels in host order with alpha first; the values are not clamped.
struct Argb {
    float a, r, g, b;  // premultiplied, 1.0 = full
};

// index is row * width + x. 8-bit channels scale by 255 and 16-bit ones by 32768, so 32768 means
// full; float is copied as stored. memcpy reads the bytes without depending on their alignment.
Argb readPixel(const HostImage& im, size_t index) {
    const uint8_t* p = im.bytes.data() + index * bytesPerPixel(im.depth);
    switch (im.depth) {
        case PixelDepth::Bits8:
            return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
        case PixelDepth::Bits16: {
            uint16_t c[4];
            std::memcpy(c, p, 8);
            return {c[0] / 32768.0f, c[1] / 32768.0f, c[2] / 32768.0f, c[3] / 32768.0f};
        }
        case PixelDepth::Float: {
            float c[4];
            std::memcpy(c, p, 16);
            return {c[0], c[1], c[2], c[3]};
        }
    }
    // Reached only for a depth outside the three values, giving all zeros.
    return {};
}

void storePixel(HostImage& im, size_t index, Argb v) {
    uint8_t* p = im.bytes.data() + index * bytesPerPixel(im.depth);
    // Non-finite values become 0 and the rest are clamped to 0..1 before scaling and rounding: 0.5
    // at 16 bits becomes 16384, and 1.5 becomes 32768.
    auto code = [](float x, float one) {
        return (unsigned)std::lround(std::clamp(std::isfinite(x) ? x : 0.0f, 0.0f, 1.0f) * one);
    };
    switch (im.depth) {
        case PixelDepth::Bits8:
            p[0] = (uint8_t)code(v.a, 255), p[1] = (uint8_t)code(v.r, 255);
            p[2] = (uint8_t)code(v.g, 255), p[3] = (uint8_t)code(v.b, 255);
            break;
        case PixelDepth::Bits16: {
            const uint16_t c[4] = {(uint16_t)code(v.a, 32768), (uint16_t)code(v.r, 32768),
                                   (uint16_t)code(v.g, 32768), (uint16_t)code(v.b, 32768)};
            std::memcpy(p, c, 8);
            break;
        }
        case PixelDepth::Float: {
            const float c[4] = {v.a, v.r, v.g, v.b};
            // Float keeps values outside 0..1 and non-finite ones as they are.
            std::memcpy(p, c, 16);
            break;
        }
    }
}

// Reads errno, so it must be called straight after the failing call.
std::string unwritable(const std::string& path) {
    return "cannot write " + path + ": " + std::strerror(errno);
}

}  // namespace

int bytesPerPixel(PixelDepth depth) {
    // Four channels of 1, 2 or 4 bytes each.
    return depth == PixelDepth::Bits8 ? 4 : depth == PixelDepth::Bits16 ? 8 : 16;
}

namespace {

// What libpng said. Its error handler keeps the message and jumps back to the coder's setjmp; its
// warning handler keeps the first warning. Nothing reaches standard error: a failure tells them.
struct PngReport {
    char error[160] = "";
    char warning[160] = "";
    bool tooLarge = false;     // the image is wider or taller than kMaxImageSide
    bool outOfMemory = false;  // its rows could not be had
};

// Keeps the message and longjmps back to the setjmp in encodePng or decodePng, so it never returns
// into libpng.
void pngError(png_structp png, png_const_charp message) {
    PngReport* report = static_cast<PngReport*>(png_get_error_ptr(png));
    std::snprintf(report->error, sizeof report->error, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void pngWarning(png_structp png, png_const_charp message) {
    PngReport* report = static_cast<PngReport*>(png_get_error_ptr(png));
    // Only the first warning is kept; later ones are dropped.
    if (report->warning[0] == '\0') std::snprintf(report->warning, sizeof report->warning, "%s", message ? message : "");
}

std::string pngSaid(const PngReport& report) {
    // An error is shown in preference to a warning; with neither, the suffix is empty.
    const char* said = report.error[0] ? report.error : report.warning;
    return said[0] ? std::string(" (libpng: ") + said + ")" : "";
}

// libpng reports errors by longjmp: keep these two free of objects with destructors and of locals
// changed after setjmp.
bool encodePng(FILE* file, int width, int height, int bitDepth, const uint8_t* rows, size_t rowBytes,
               PngReport* report) {
    // report becomes libpng's error pointer, which both handlers read back.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, report, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // setjmp answers nonzero when pngError jumps back here; either way the structs are destroyed
    // and false is returned.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, bitDepth, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // rows holds height rows of rowBytes each, already in PNG byte order.
    for (int y = 0; y < height; ++y) png_write_row(png, rows + rowBytes * y);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Reads any PNG, interlaced or not, as RGBA with 8 or 16 bits per channel into rows (allocated with
// new[]).
bool decodePng(FILE* file, uint8_t*& rows, int& width, int& height, bool& sixteen, PngReport* report) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, report, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // After a jump, rows may already hold the buffer; it is freed here so the caller is left with
    // null.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        delete[] rows;
        rows = nullptr;
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    width = (int)png_get_image_width(png, info);
    height = (int)png_get_image_height(png, info);
    // Checked before any buffer is made; tooLarge lets readPng give this reason rather than
    // libpng's.
    if (width > kMaxImageSide || height > kMaxImageSide) {
        report->tooLarge = true;
        png_error(png, "image too large");
    }
    // Palette and low-bit grey expand to 8 bits, grey becomes RGB, and an opaque alpha is added
    // after the colour when none is stored, so every row is RGBA at 8 or 16 bits.
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
    // Each pass of an interlaced image fills its own pixels of the same rows.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    sixteen = png_get_bit_depth(png, info) == 16;
    const size_t rowBytes = png_get_rowbytes(png, info);
    // For 1000x1000 at 16 bits a row is 8000 bytes and the buffer 8000000. nothrow turns a failure
    // into a flagged png_error instead of an exception.
    rows = new (std::nothrow) uint8_t[rowBytes * height];
    if (!rows) {
        report->outOfMemory = true;
        png_error(png, "out of memory");
    }
    // Every pass reads every row into the same buffer; a non-interlaced image has one pass.
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) png_read_row(png, rows + rowBytes * y, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

std::string writePng(const std::string& path, const HostImage& im) {
    if (im.depth == PixelDepth::Float) return "PNG holds 8 or 16 bits per channel; use .exr for float";
    const bool sixteen = im.depth == PixelDepth::Bits16;
    const int channelBytes = sixteen ? 2 : 1;
    // Four channels of 1 or 2 bytes: 1920 pixels wide at 16 bits is 15360 bytes a row.
    const size_t rowBytes = (size_t)im.width * 4 * channelBytes;
    std::vector<uint8_t> rows(rowBytes * im.height);
    // Full scale in a 16-bit PNG is 65535, not the host's 32768, so values are rescaled through
    // 0..1.
    const float one = sixteen ? 65535.0f : 255.0f;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            const Argb v = readPixel(im, (size_t)y * im.width + x);
            const float a = std::clamp(v.a, 0.0f, 1.0f);
            // PNG stores straight colour: undo the premultiplication.
            const float inv = a > 0.0f ? 1.0f / a : 0.0f;
            const float rgba[4] = {v.r * inv, v.g * inv, v.b * inv, a};
            for (int c = 0; c < 4; ++c) {
                const unsigned code = (unsigned)std::lround(std::clamp(rgba[c], 0.0f, 1.0f) * one);
                uint8_t* dst = rows.data() + rowBytes * y + ((size_t)x * 4 + c) * channelBytes;
                if (sixteen) {
                    dst[0] = (uint8_t)(code >> 8);  // PNG is big-endian
                    dst[1] = (uint8_t)code;
                } else {
                    dst[0] = (uint8_t)code;
                }
            }
        }
    TempFile out(path);
    if (!out.file) return unwritable(path);
    PngReport report;
    // The encoded rows go to out.file; path is touched only through commit.
    if (!encodePng(out.file, im.width, im.height, sixteen ? 16 : 8, rows.data(), rowBytes, &report))
        return "cannot write " + path + ": the PNG encoder failed" + pngSaid(report);
    return out.commit();
}

std::string writeExr(const std::string& path, const HostImage& im) {
    if (im.depth != PixelDepth::Float) return "OpenEXR output needs a float frame (--depth 32)";
    // The library writes by name; write to a temporary name and rename it into place.
    TempFile out(path);
    if (!out.file) return unwritable(path);
    try {
        Imf::Header header(im.width, im.height);
        header.channels().insert("R", Imf::Channel(Imf::FLOAT));
        header.channels().insert("G", Imf::Channel(Imf::FLOAT));
        header.channels().insert("B", Imf::Channel(Imf::FLOAT));
        header.channels().insert("A", Imf::Channel(Imf::FLOAT));
        // Planar layout: all red, then all green, blue and alpha, n floats each. Premultiplied
        // values pass through unchanged.
        std::vector<float> planes((size_t)im.width * im.height * 4);
        const size_t n = (size_t)im.width * im.height;
        for (size_t i = 0; i < n; ++i) {
            const Argb v = readPixel(im, i);
            planes[i] = v.r, planes[n + i] = v.g, planes[2 * n + i] = v.b, planes[3 * n + i] = v.a;
        }
        Imf::FrameBuffer fb;
        const char* names[4] = {"R", "G", "B", "A"};
        for (int c = 0; c < 4; ++c)
            fb.insert(names[c], Imf::Slice(Imf::FLOAT, (char*)(planes.data() + c * n), sizeof(float),
                                           sizeof(float) * im.width));
        Imf::OutputFile file(out.path.c_str(), header);
        file.setFrameBuffer(fb);
        // Writes every scanline from the frame buffer in one call.
        file.writePixels(im.height);
    } catch (const std::bad_alloc&) {
        throw;  // the caller knows what the frame needed
    } catch (const std::exception& e) {
        // Any other library exception becomes a reason, returned before commit.
        return "cannot write " + path + ": " + e.what();
    }
    return out.commit();
}

std::string writeImageFile(const std::string& path, const HostImage& im) {
    // The extension decides, without regard to case; checkOutputFile applies the same rules before
    // rendering.
    if (endsWith(path, ".png")) return writePng(path, im);
    if (endsWith(path, ".exr")) return writeExr(path, im);
    return "unknown output format for " + path + " (use .png or .exr)";
}

bool isExrName(const std::string& path) { return endsWith(path, ".exr"); }

std::string checkOutputFile(const std::string& path, PixelDepth depth) {
    struct stat st {};
    // A stat failure here only means the file does not exist yet, which is allowed.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "cannot write " + path + ": it is a directory";
    if (isExrName(path)) {
        // (int)depth prints the enum's value, 8 or 16.
        if (depth != PixelDepth::Float)
            return "OpenEXR frames are float: --depth " + std::to_string((int)depth) + " cannot be written to " +
                   path + " (leave --depth out or give 32, or name a .png file)";
    } else if (endsWith(path, ".png")) {
        if (depth == PixelDepth::Float)
            return "PNG holds 8 or 16 bits per channel: --depth 32 cannot be written to " + path + "; use .exr for float";
    } else {
        return "unknown output format for " + path + " (use .png or .exr)";
    }
    const size_t slash = path.find_last_of('/');
    // The parent folder: "out.png" gives ".", "/out.png" gives "/", and "a/b/out.png" gives "a/b".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    // errno from this stat gives the reason, such as a missing folder.
    if (stat(folder.c_str(), &st) != 0) return unwritable(path);
    if (!S_ISDIR(st.st_mode)) return "cannot write " + path + ": " + folder + " is not a directory";
    return "";
}

namespace {

std::string cannotRead(const std::string& path, const std::string& why) { return "cannot read " + path + ": " + why; }

std::string tooLarge(const std::string& path, long long w, long long h) {
    return cannotRead(path, "it is " + std::to_string(w) + "x" + std::to_string(h) + ", more than " +
                                std::to_string(kMaxImageSide) + " pixels on a side");
}

std::string outOfMemory(const std::string& path, long long w, long long h, PixelDepth depth) {
    // The decoded rows and the image in the host's layout are held together.
    const uint64_t need = (uint64_t)w * (uint64_t)h * (uint64_t)(8 + bytesPerPixel(depth));
    return cannotRead(path, "out of memory: its " + std::to_string(w) + "x" + std::to_string(h) +
                                " pixels need about " + formatBytes(need));
}

std::string readPng(const std::string& path, FILE* f, PixelDepth depth, HostImage& im) {
    png_byte signature[8] = {};
    // The eight-byte signature is checked first, so other files get a clear reason; rewind then
    // lets libpng read from the start.
    if (std::fread(signature, 1, sizeof signature, f) != sizeof signature || png_sig_cmp(signature, 0, sizeof signature))
        return cannotRead(path, "not a PNG file (--input takes PNG or OpenEXR)");
    std::rewind(f);
    uint8_t* decoded = nullptr;
    int w = 0, h = 0;
    bool sixteen = false;
    PngReport report;
    const bool ok = decodePng(f, decoded, w, h, sixteen, &report);
    // The flags are tested before ok so that size and memory failures get their own wording; w and
    // h are already set when either flag is raised.
    if (report.tooLarge) return tooLarge(path, w, h);
    if (report.outOfMemory) return outOfMemory(path, w, h, depth);
    if (!ok) return cannotRead(path, "damaged or incomplete PNG data" + pngSaid(report));
    // From here rows owns the decoded buffer, so every later return frees it.
    std::unique_ptr<uint8_t[]> rows(decoded);
    try {
        // Zero-filled at the requested depth, which need not match the file's bit depth.
        im.bytes.assign((size_t)w * h * bytesPerPixel(depth), 0);
    } catch (const std::bad_alloc&) {
        return outOfMemory(path, w, h, depth);
    }
    im.width = w, im.height = h, im.depth = depth;
    const int channelBytes = sixteen ? 2 : 1;
    const float one = sixteen ? 65535.0f : 255.0f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float c[4];
            for (int k = 0; k < 4; ++k) {
                const uint8_t* s = rows.get() + (((size_t)y * w + x) * 4 + k) * channelBytes;
                // 16-bit samples are big-endian: bytes 0x80 and 0x00 give 32768 / 65535.
                c[k] = (sixteen ? (s[0] << 8 | s[1]) : s[0]) / one;
            }
            // Colour times alpha gives premultiplied ARGB; storePixel converts it to the host
            // depth.
            storePixel(im, (size_t)y * w + x, Argb{c[3], c[0] * c[3], c[1] * c[3], c[2] * c[3]});
        }
    return "";
}

std::string readExr(const std::string& path, FILE* f, PixelDepth depth, HostImage& im) {
    char magic[4] = {};
    if (std::fread(magic, 1, sizeof magic, f) != sizeof magic || !Imf::isImfMagic(magic))
        return cannotRead(path, "not an OpenEXR file");
    long long w = 0, h = 0;
    try {
        // The image is the display window; the data window holds the pixels that were stored, which
        // may fill only part of it or reach beyond it. The rest of the image is transparent.
        Imf::RgbaInputFile file(path.c_str());
        const Imath::Box2i shown = file.displayWindow(), stored = file.dataWindow();
        // Window bounds are inclusive, hence the + 1; computed in long long so extreme bounds
        // cannot overflow an int.
        w = (long long)shown.max.x - shown.min.x + 1, h = (long long)shown.max.y - shown.min.y + 1;
        if (w > kMaxImageSide || h > kMaxImageSide) return tooLarge(path, w, h);
        // Reached after the size check, so a window with max below min is refused here.
        if (w < 1 || h < 1) return cannotRead(path, "its display window holds no pixels");
        im.bytes.assign((size_t)w * h * bytesPerPixel(depth), 0);
        im.width = (int)w, im.height = (int)h, im.depth = depth;
        const int x0 = std::max(shown.min.x, stored.min.x), x1 = std::min(shown.max.x, stored.max.x);
        const int y0 = std::max(shown.min.y, stored.min.y), y1 = std::min(shown.max.y, stored.max.y);
        // No overlap between the data and display windows leaves the zero-filled, transparent
        // image.
        if (x0 > x1 || y0 > y1) return "";
        // One stored row at a time: the data window may be far wider than the image.
        std::vector<Imf::Rgba> row((size_t)((long long)stored.max.x - stored.min.x + 1));
        // Shifting the base by stored.min.x lets the library index the row by absolute x, and a y
        // stride of 0 makes every scanline land in the same row.
        file.setFrameBuffer(row.data() - stored.min.x, 1, 0);
        for (int y = y0; y <= y1; ++y) {
            file.readPixels(y, y);
            for (int x = x0; x <= x1; ++x) {
                const Imf::Rgba& p = row[(size_t)(x - stored.min.x)];
                // Rgba holds half floats, taken as premultiplied and reordered alpha first; the
                // position is relative to the display window's corner.
                storePixel(im, (size_t)(y - shown.min.y) * w + (size_t)(x - shown.min.x), Argb{p.a, p.r, p.g, p.b});
            }
        }
    } catch (const std::bad_alloc&) {
        // w and h are still 0 if the allocation failed while the file was being opened.
        return outOfMemory(path, w, h, depth);
    } catch (const std::exception& e) {
        return cannotRead(path, e.what());
    }
    return "";
}

}  // namespace

std::string readImageFile(const std::string& path, PixelDepth depth, HostImage& im) {
    struct stat st {};
    // stat comes first so a directory gets its own reason.
    if (stat(path.c_str(), &st) != 0) return cannotRead(path, std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return cannotRead(path, "it is a directory");
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return cannotRead(path, std::strerror(errno));
    // The name picks the reader: .exr goes to OpenEXR, and anything else is tried as PNG and
    // refused by its signature check.
    const std::string error = isExrName(path) ? readExr(path, f, depth, im) : readPng(path, f, depth, im);
    std::fclose(f);
    return error;
}
