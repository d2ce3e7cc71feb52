#pragma once
// What a picture is made of, as the image files hold it: size, colour model,
// sample depth and kind, colour table; and the file facts a writer may keep
// (the TIFF compression scheme). Plain values, no pixels.
#include "platform/SkyFrame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gyrelle::imagefiles {

enum class FileKind { Png, Jpeg, Tiff, Fits, Exr };

// By the name's extension, any case: png; jpg, jpeg; tif, tiff; fits, fit, fts; exr.
std::optional<FileKind> fileKindOf(const std::string& fileName);
const char* fileKindName(FileKind kind); // "PNG", "JPEG", "TIFF", "FITS", "EXR"

enum class ColourModel : uint8_t { Grey, GreyAlpha, Rgb, Rgba, Palette };

// Float samples are 32-bit; Half ones 16-bit IEEE floats (OpenEXR's half),
// held as their bits (platform/HalfFloat.h).
enum class SampleKind : uint8_t { Unsigned, Float, Half };

int channelCount(ColourModel model);
bool hasAlpha(ColourModel model);

// Samples brought to 8 bits, the one way every conversion here does it: a
// 16-bit level to the nearest 8-bit one, a narrow sample of `bits` (1, 2 or
// 4) scaled so that its top reads as 255.
inline uint8_t eightBitLevel(uint16_t v) { return uint8_t((uint32_t(v) * 255 + 32767) / 65535); }
inline uint8_t eightBitLevelOfNarrow(unsigned v, int bits)
{
    const unsigned top = (1u << bits) - 1;
    return uint8_t((v & top) * 255 / top);
}

struct PaletteEntry {
    // 16 bits per component: TIFF colour maps are 16-bit, PNG ones are
    // scaled by 257 on the way in and back on the way out, so both survive.
    uint16_t red = 0, green = 0, blue = 0, alpha = 0xFFFF;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// How one pixel is stored. Samples narrower than a byte (1, 2, 4 bits: grey
// or palette indices) are held one per byte in memory, unscaled, so that a
// copy is exact and the writer packs them back at the file's depth.
struct PixelLayout {
    ColourModel model = ColourModel::Rgb;
    int bitsPerSample = 8; // 1, 2, 4, 8, 16 (unsigned), 32 (float) or 16 (half)
    SampleKind kind = SampleKind::Unsigned;

    int channels() const { return channelCount(model); }
    int bytesPerSample() const { return bitsPerSample <= 8 ? 1 : bitsPerSample / 8; }
    int bytesPerPixel() const { return channels() * bytesPerSample(); }
    friend bool operator==(const PixelLayout&, const PixelLayout&) = default;
};

// "8-bit RGB", "16-bit grey with alpha", "4-bit palette", "32-bit float RGBA",
// "16-bit half float RGB".
std::string describeLayout(const PixelLayout& layout);

struct RasterForm {
    uint32_t width = 0;
    uint32_t height = 0;
    PixelLayout layout;
    std::vector<PaletteEntry> palette;  // for ColourModel::Palette
    // A PNG's one transparent colour of a grey or RGB picture (its tRNS
    // chunk), in sample units; kept so a round trip keeps its transparency.
    std::optional<std::vector<uint16_t>> transparentColour;

    size_t rowBytes() const { return size_t(width) * size_t(layout.bytesPerPixel()); }
    // Bytes of the whole decoded picture; 0 when it would not fit a size_t.
    uint64_t pixelBytes() const;
};

enum class TiffCompression { None, Lzw, Deflate, Zstd, Jpeg, PackBits };
const char* tiffCompressionName(TiffCompression c); // "none", "lzw", "deflate", "zstd", "jpeg", "packbits"
std::optional<TiffCompression> tiffCompressionNamed(const std::string& name);

// OpenEXR's compressions, all of which the library reads and writes. RLE,
// ZIPS, ZIP and PIZ are lossless; PXR24 is lossless for half samples and
// rounds float ones to 24 bits; B44, B44A, DWAA and DWAB are lossy (B44 and
// B44A for half samples only, float ones are stored as they are).
enum class ExrCompression { None, Rle, Zips, Zip, Piz, Pxr24, B44, B44a, Dwaa, Dwab };
const char* exrCompressionName(ExrCompression c); // "none", "rle", "zips", "zip", "piz", "pxr24", "b44", …
std::optional<ExrCompression> exrCompressionNamed(const std::string& name);

// How a file says its samples are meant to be seen: an ICC profile, or a
// PNG's gamma, primaries and sRGB intent. It is carried from a texture to its
// output as metadata; the samples are never converted by it, so an output
// without it would be seen differently from its texture.
struct Chromaticities {
    // CIE x and y × 100000, as PNG's cHRM chunk holds them.
    uint32_t whiteX = 0, whiteY = 0, redX = 0, redY = 0, greenX = 0, greenY = 0, blueX = 0, blueY = 0;
    friend bool operator==(const Chromaticities&, const Chromaticities&) = default;
};

// Past this a profile is not kept: a small compressed chunk may declare one
// of any size, and no real profile comes near it.
inline constexpr size_t kLargestIccProfile = size_t(16) << 20;

struct ColourDescription {
    std::optional<std::vector<uint8_t>> iccProfile; // the profile's bytes as the file holds them
    std::string iccName;                            // a PNG's name for it (iCCP), else empty
    std::optional<uint32_t> gamma;                  // PNG gAMA: the file's gamma × 100000 (45455 for 1/2.2)
    std::optional<Chromaticities> chromaticities;   // PNG cHRM
    std::optional<uint8_t> srgbIntent;              // PNG sRGB: rendering intent 0 … 3

    bool empty() const { return !iccProfile && !gamma && !chromaticities && !srgbIntent; }
    friend bool operator==(const ColourDescription&, const ColourDescription&) = default;
};

// The part of `colour` a file of `kind` holds: PNG all of it; TIFF and JPEG
// the profile only (their readers take untagged samples as sRGB already,
// and they have no place for a gamma or primaries without a profile). JPEG's
// markers hold profiles of up to 255 × 65519 bytes.
ColourDescription colourHeldBy(FileKind kind, const ColourDescription& colour);

// What a reader learns from a file's header, before any pixel is decoded.
struct ImageHeader {
    FileKind kind = FileKind::Png;
    RasterForm form;
    ColourDescription colour;
    // TIFF only: how the pixels are stored.
    TiffCompression compression = TiffCompression::None;
    bool bigTiff = false;
    bool tiled = false; // TIFF or EXR
    // EXR only: how the pixels are stored.
    ExrCompression exrCompression = ExrCompression::Zip;
    // The frame the sky is drawn in, where the file says (a FITS WCS).
    std::optional<SkyFrame> skyFrame;
};

} // namespace gyrelle::imagefiles
