#pragma once
// Files made by the libraries themselves, in forms this program's writers do
// not make (interlaced PNG, tiles, predictors, CMYK…), to read back.
#include "imagefiles/Raster.h"

#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace gyrelle::imagefiles::testing {

// A PNG through libpng's own writer; `rows` in the file's packing (16-bit big-endian).
inline bool WritePngWithLibpng(const std::string& name, uint32_t width, uint32_t height, int depth, int colourType,
                               bool interlaced, const std::vector<std::vector<uint8_t>>& rows,
                               const std::vector<png_color>& palette = {}, const std::vector<uint8_t>& alphas = {},
                               int onlyFilter = -1)
{
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    if (onlyFilter >= 0) {
        // One filter on every row, and IDAT chunks of a few hundred bytes.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, onlyFilter);
        png_set_compression_buffer_size(png, 300);
    }
    png_set_IHDR(png, info, width, height, depth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!alphas.empty())
        png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    for (const auto& r : rows)
        pointers.push_back(const_cast<png_bytep>(r.data()));
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

// A TIFF through libtiff: `tags` sets the fields, `pixels` writes them.
inline bool WriteTiffWithLibtiff(const std::string& name, const char* mode, const std::function<void(TIFF*)>& tags,
                                 const std::function<bool(TIFF*)>& pixels)
{
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(name.c_str(), mode);
    if (!tif)
        return false;
    tags(tif);
    const bool ok = pixels(tif);
    TIFFClose(tif);
    return ok;
}

// Numbers of a classic TIFF, in its byte order ("II" or "MM").
inline uint32_t TiffNumber(const std::vector<uint8_t>& f, size_t at, int bytes)
{
    const bool big = f.at(0) == 'M';
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(f.at(at + size_t(big ? bytes - 1 - i : i))) << (8 * i);
    return v;
}

inline void PutTiffNumber(std::vector<uint8_t>& f, size_t at, int bytes, uint32_t v)
{
    const bool big = f.at(0) == 'M';
    for (int i = 0; i < bytes; ++i)
        f.at(at + size_t(big ? bytes - 1 - i : i)) = uint8_t(v >> (8 * i));
}

// Where the entry of `tag` lies in the first directory; 0 when it has none.
inline size_t TiffEntryOf(const std::vector<uint8_t>& f, uint16_t tag)
{
    const size_t directory = TiffNumber(f, 4, 4);
    for (size_t e = 0; e < TiffNumber(f, directory, 2); ++e)
        if (TiffNumber(f, directory + 2 + 12 * e, 2) == tag)
            return directory + 2 + 12 * e;
    return 0;
}

// The SHORT or LONG list of `tag` cut to its first `count` values, moved into
// the entry when they fit there, as a writer that knew only so many would
// store them.
inline bool ShortenTiffList(std::vector<uint8_t>& f, uint16_t tag, uint32_t count)
{
    const size_t entry = TiffEntryOf(f, tag);
    const uint32_t type = entry ? TiffNumber(f, entry + 2, 2) : 0;
    if (type != TIFF_LONG && type != TIFF_SHORT)
        return false;
    const int size = type == TIFF_LONG ? 4 : 2;
    const uint32_t before = TiffNumber(f, entry + 4, 4);
    if (count >= before)
        return false;
    PutTiffNumber(f, entry + 4, 4, count);
    if (count * uint32_t(size) <= 4 && before * uint32_t(size) > 4) {
        const size_t values = TiffNumber(f, entry + 8, 4);
        for (uint32_t i = 0; i < 4 / uint32_t(size); ++i)
            PutTiffNumber(f, entry + 8 + i * size_t(size), size, i < count ? TiffNumber(f, values + i * size_t(size), size) : 0);
    }
    return true;
}

} // namespace gyrelle::imagefiles::testing
