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

} // namespace gyrelle::imagefiles::testing
