#include "image_files.h"

#include <ImfArray.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfRgbaFile.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

bool endsWith(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower((unsigned char)s[s.size() - n + i]) != suffix[i]) return false;
    return true;
}

struct Argb {
    float a, r, g, b;  // premultiplied, 1.0 = full
};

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
    return {};
}

void storePixel(HostImage& im, size_t index, Argb v) {
    uint8_t* p = im.bytes.data() + index * bytesPerPixel(im.depth);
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
            std::memcpy(p, c, 16);
            break;
        }
    }
}

// A temporary file beside the target, renamed into place only once it is complete.
struct TempFile {
    std::string target, path;
    FILE* file = nullptr;
    explicit TempFile(const std::string& t) : target(t) {
        path = target + ".tmp-" + std::to_string(getpid());
        file = std::fopen(path.c_str(), "wb");
    }
    std::string commit() {
        const bool ok = std::fclose(file) == 0;
        file = nullptr;
        if (!ok || std::rename(path.c_str(), target.c_str()) != 0) {
            const std::string why = std::strerror(errno);
            std::remove(path.c_str());
            return "cannot write " + target + ": " + why;
        }
        return "";
    }
    ~TempFile() {
        if (file) {
            std::fclose(file);
            std::remove(path.c_str());
        }
    }
};

std::string unwritable(const std::string& path) {
    return "cannot write " + path + ": " + std::strerror(errno);
}

}  // namespace

int bytesPerPixel(PixelDepth depth) {
    return depth == PixelDepth::Bits8 ? 4 : depth == PixelDepth::Bits16 ? 8 : 16;
}

namespace {

// libpng reports errors by longjmp: keep these two free of objects with destructors and of locals
// changed after setjmp.
bool encodePng(FILE* file, int width, int height, int bitDepth, const uint8_t* rows, size_t rowBytes) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, bitDepth, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rows + rowBytes * y);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Reads any PNG as RGBA with 8 or 16 bits per channel into rows (allocated with new[]).
bool decodePng(FILE* file, uint8_t*& rows, int& width, int& height, bool& sixteen) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        delete[] rows;
        rows = nullptr;
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    width = (int)png_get_image_width(png, info);
    height = (int)png_get_image_height(png, info);
    sixteen = png_get_bit_depth(png, info) == 16;
    const size_t rowBytes = png_get_rowbytes(png, info);
    rows = new uint8_t[rowBytes * height];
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
    const size_t rowBytes = (size_t)im.width * 4 * channelBytes;
    std::vector<uint8_t> rows(rowBytes * im.height);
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
    if (!encodePng(out.file, im.width, im.height, sixteen ? 16 : 8, rows.data(), rowBytes))
        return "cannot write " + path + ": PNG encoder failed";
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
        file.writePixels(im.height);
    } catch (const std::exception& e) {
        return "cannot write " + path + ": " + e.what();
    }
    return out.commit();
}

std::string writeImageFile(const std::string& path, const HostImage& im) {
    if (endsWith(path, ".png")) return writePng(path, im);
    if (endsWith(path, ".exr")) return writeExr(path, im);
    return "unknown output format for " + path + " (use .png or .exr)";
}

namespace {

std::string readPng(const std::string& path, PixelDepth depth, HostImage& im) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "cannot read " + path + ": " + std::strerror(errno);
    uint8_t* rows = nullptr;
    int w = 0, h = 0;
    bool sixteen = false;
    const bool ok = decodePng(f, rows, w, h, sixteen);
    std::fclose(f);
    if (!ok) return "cannot read " + path + ": not a valid PNG file";
    im.width = w, im.height = h, im.depth = depth;
    im.bytes.assign((size_t)w * h * bytesPerPixel(depth), 0);
    const int channelBytes = sixteen ? 2 : 1;
    const float one = sixteen ? 65535.0f : 255.0f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float c[4];
            for (int k = 0; k < 4; ++k) {
                const uint8_t* s = rows + (((size_t)y * w + x) * 4 + k) * channelBytes;
                c[k] = (sixteen ? (s[0] << 8 | s[1]) : s[0]) / one;
            }
            storePixel(im, (size_t)y * w + x, Argb{c[3], c[0] * c[3], c[1] * c[3], c[2] * c[3]});
        }
    delete[] rows;
    return "";
}

std::string readExr(const std::string& path, PixelDepth depth, HostImage& im) {
    try {
        Imf::RgbaInputFile file(path.c_str());
        const Imath::Box2i dw = file.dataWindow();
        const int w = dw.max.x - dw.min.x + 1, h = dw.max.y - dw.min.y + 1;
        Imf::Array2D<Imf::Rgba> pixels(h, w);
        file.setFrameBuffer(&pixels[0][0] - dw.min.x - (size_t)dw.min.y * w, 1, w);
        file.readPixels(dw.min.y, dw.max.y);
        im.width = w, im.height = h, im.depth = depth;
        im.bytes.assign((size_t)w * h * bytesPerPixel(depth), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Imf::Rgba& p = pixels[y][x];
                storePixel(im, (size_t)y * w + x, Argb{p.a, p.r, p.g, p.b});
            }
    } catch (const std::exception& e) {
        return "cannot read " + path + ": " + e.what();
    }
    return "";
}

}  // namespace

std::string readImageFile(const std::string& path, PixelDepth depth, HostImage& im) {
    if (endsWith(path, ".exr")) return readExr(path, depth, im);
    return readPng(path, depth, im);
}
