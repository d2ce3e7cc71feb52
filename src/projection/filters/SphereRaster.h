#pragma once
// A texture's pixels as the filters read them, and the sphere's neighbourhood
// rule: a filter's taps that fall off the texture continue where they are on
// the sphere.
//   - Columns wrap modulo the width: the wrap column has no seam.
//   - Rows past the top or bottom continue across the pole, half a turn
//     round: row −1 − k at column c is row k at column c + W / 2, and row
//     R + k is row R − 1 − k there. A texture of any row count R follows the
//     rule with its own rows.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace gyrelle {

// How a pixel's samples are stored: unsigned 8 or 16 bits (uint8_t,
// uint16_t in the machine's order), 32-bit float or 16-bit half float (its
// bits in a uint16_t, platform/HalfFloat.h).
enum class SampleType : uint8_t { U8, U16, F32, F16 };

inline constexpr size_t sampleBytes(SampleType t)
{
    return t == SampleType::U8 ? 1 : t == SampleType::U16 || t == SampleType::F16 ? 2 : 4;
}

// Interleaved channels, 1 to 4: grey, grey and alpha, three colours (blue,
// green, red or red, green, blue: a filter treats each alike) or three and
// alpha. With 2 or 4 channels the last is alpha, straight, not
// premultiplied. Rows top first.
struct RasterView {
    const uint8_t* pixels;
    size_t stride;
    int32_t width;
    int32_t rows;
    int channels;
    SampleType sample = SampleType::U8;
    // Float or half samples known to hold no NaN and no infinity
    // (HoldsOnlyFiniteSamples, once per texture): the filters may then skip
    // the check at every tap. Unknown is taken as "may hold them".
    bool allFinite = false;
    // A window on a larger texture (one read in tiles): `pixels` holds rows
    // from originRow and columns from originColumn on, running past the last
    // column round to column 0 and on; width and rows stay the whole
    // texture's, so the sphere's rules are unchanged. Only the texture
    // pixels the samplers read need be in the window. 0 and 0 for a whole
    // texture.
    int32_t originRow = 0;
    int32_t originColumn = 0;

    const uint8_t* row(int32_t y) const { return pixels + size_t(y - originRow) * stride; }
    // Pixels from row(y) to texture column c (0 ≤ c < width).
    size_t column(int32_t c) const { return size_t(c >= originColumn ? c - originColumn : c + width - originColumn); }
    size_t pixelBytes() const { return size_t(channels) * sampleBytes(sample); }
};

// Rows `firstRow` … `firstRow` + `rows` − 1 of an output, columns
// `firstColumn` … `firstColumn` + `width` − 1, held from `pixels` on: a whole
// picture, one band of it, or one tile.
struct RasterTarget {
    uint8_t* pixels;
    size_t stride;
    int32_t width;
    int32_t rows;
    int channels;
    SampleType sample = SampleType::U8;
    int32_t firstRow = 0;
    int32_t firstColumn = 0;

    // Where row y's column firstColumn is.
    uint8_t* row(int32_t y) const { return pixels + size_t(y - firstRow) * stride; }
    size_t pixelBytes() const { return size_t(channels) * sampleBytes(sample); }
};

// Column c of the texture on the sphere, for any c.
inline int32_t sphereColumn(int32_t c, int32_t width)
{
    if (c >= 0 && c < width) [[likely]]
        return c;
    c %= width;
    return c < 0 ? c + width : c;
}

// Where tap row j lies: the texture row and whether it was reached across a
// pole (then its columns are half a turn round).
struct SphereRow {
    int32_t row;
    bool acrossPole;
};

inline SphereRow sphereRow(int32_t j, int32_t rows)
{
    if (j >= 0 && j < rows) [[likely]]
        return {j, false};
    // A tap never reaches further than one crossing on any texture of more
    // than a few rows; on one of a row or two it stays on the nearest row.
    const int32_t mirrored = j < 0 ? -1 - j : 2 * rows - 1 - j;
    return {std::clamp(mirrored, 0, rows - 1), true};
}

} // namespace gyrelle
