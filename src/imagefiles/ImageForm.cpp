/*
 * Ties the enums that describe a picture to the words and numbers used for them: file extensions,
 * format names, channel counts, layout descriptions and compression names. The functions keep no
 * state. Each compression table is read in both directions, by value for printing and by name for
 * parsing, so the two cannot drift apart. The last part works out which colour metadata survives
 * in a given format.
 */
#include "imagefiles/ImageForm.h"

#include "platform/Picture.h"

namespace gyrelle::imagefiles {

std::optional<FileKind> fileKindOf(const std::string& fileName)
{
    // The comparisons below are exact and in lower case, so matching any case rests on what
    // pictureKindOf returns.
    const std::string ext = pictureKindOf(fileName);
    if (ext == "png")
        return FileKind::Png;
    if (ext == "jpg" || ext == "jpeg")
        return FileKind::Jpeg;
    if (ext == "tif" || ext == "tiff")
        return FileKind::Tiff;
    if (ext == "fits" || ext == "fit" || ext == "fts")
        return FileKind::Fits;
    if (ext == "exr")
        return FileKind::Exr;
    return std::nullopt;
}

const char* fileKindName(FileKind kind)
{
    switch (kind) {
    case FileKind::Png: return "PNG";
    case FileKind::Jpeg: return "JPEG";
    case FileKind::Tiff: return "TIFF";
    case FileKind::Fits: return "FITS";
    case FileKind::Exr: return "EXR";
    }
    return "?";
}

int channelCount(ColourModel model)
{
    switch (model) {
    case ColourModel::Grey: return 1;
    case ColourModel::GreyAlpha: return 2;
    case ColourModel::Rgb: return 3;
    case ColourModel::Rgba: return 4;
    // A palette pixel stores one index; its colour and alpha stay in the table.
    case ColourModel::Palette: return 1;
    }
    return 1;
}

// False for a palette even when its entries are translucent, so a caller that cares must look at
// the entries, as writableForm does.
bool hasAlpha(ColourModel model) { return model == ColourModel::GreyAlpha || model == ColourModel::Rgba; }

std::string describeLayout(const PixelLayout& layout)
{
    std::string s = std::to_string(layout.bitsPerSample) + "-bit ";
    if (layout.kind == SampleKind::Float)
        s += "float ";
    else if (layout.kind == SampleKind::Half)
        s += "half float ";
    switch (layout.model) {
    case ColourModel::Grey: return s + "grey";
    case ColourModel::GreyAlpha: return s + "grey with alpha";
    case ColourModel::Rgb: return s + "RGB";
    case ColourModel::Rgba: return s + "RGBA";
    case ColourModel::Palette: return s + "palette";
    }
    return s;
}

// Both products are checked, so a huge size gives 0 instead of a small wrapped number. A picture
// with no width or height gives 0 too, so 0 alone does not prove an overflow. For example, 100000
// × 50000 in 16-bit RGB is 600000 bytes a row and 30000000000 in all.
uint64_t RasterForm::pixelBytes() const
{
    size_t row = 0, bytes = 0;
    if (__builtin_mul_overflow(size_t(width), size_t(layout.bytesPerPixel()), &row)
        || __builtin_mul_overflow(row, size_t(height), &bytes))
        return 0;
    return bytes;
}

namespace {

struct CompressionName {
    TiffCompression value;
    const char* name;
};

constexpr CompressionName kCompressionNames[] = {
    {TiffCompression::None, "none"},   {TiffCompression::Lzw, "lzw"},   {TiffCompression::Deflate, "deflate"},
    {TiffCompression::Zstd, "zstd"},   {TiffCompression::Jpeg, "jpeg"}, {TiffCompression::PackBits, "packbits"},
};

} // namespace

const char* tiffCompressionName(TiffCompression c)
{
    for (const CompressionName& n : kCompressionNames)
        if (n.value == c)
            return n.name;
    return "?";
}

// Matches the whole name exactly: "lzw" is found, while "LZW" and "lzw:5" give nullopt. A level
// must be cut off first.
std::optional<TiffCompression> tiffCompressionNamed(const std::string& name)
{
    for (const CompressionName& n : kCompressionNames)
        if (name == n.name)
            return n.value;
    return std::nullopt;
}

namespace {

struct ExrCompressionName {
    ExrCompression value;
    const char* name;
};

constexpr ExrCompressionName kExrCompressionNames[] = {
    {ExrCompression::None, "none"}, {ExrCompression::Rle, "rle"},     {ExrCompression::Zips, "zips"},
    {ExrCompression::Zip, "zip"},   {ExrCompression::Piz, "piz"},     {ExrCompression::Pxr24, "pxr24"},
    {ExrCompression::B44, "b44"},   {ExrCompression::B44a, "b44a"},   {ExrCompression::Dwaa, "dwaa"},
    {ExrCompression::Dwab, "dwab"},
};

} // namespace

const char* exrCompressionName(ExrCompression c)
{
    for (const ExrCompressionName& n : kExrCompressionNames)
        if (n.value == c)
            return n.name;
    return "?";
}

std::optional<ExrCompression> exrCompressionNamed(const std::string& name)
{
    for (const ExrCompressionName& n : kExrCompressionNames)
        if (name == n.name)
            return n.value;
    return std::nullopt;
}

ColourDescription colourHeldBy(FileKind kind, const ColourDescription& colour)
{
    if (kind == FileKind::Png)
        return colour;
    // FITS samples are values, not colours to be seen; OpenEXR holds no ICC
    // profile: its samples are linear by convention.
    if (kind == FileKind::Fits || kind == FileKind::Exr)
        return {};
    // JPEG's APP2 markers number their pieces in one byte.
    constexpr size_t kJpegLargestProfile = size_t(255) * 65519;
    // Starts empty and gains the profile at most, so gamma, primaries, intent and profile name are
    // dropped. A JPEG profile over the limit is left out whole, not cut: the limit is 16707345
    // bytes, slightly below kLargestIccProfile's 16777216.
    ColourDescription held;
    if (colour.iccProfile && (kind != FileKind::Jpeg || colour.iccProfile->size() <= kJpegLargestProfile))
        held.iccProfile = colour.iccProfile;
    return held;
}

} // namespace gyrelle::imagefiles
