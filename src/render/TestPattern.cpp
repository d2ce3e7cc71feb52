/*
 * Draws an 8-bit RGB test picture, about twice as wide as high, from back to front: a shaded
 * background, then meridians and parallels, then the labels. Later drawing covers earlier drawing,
 * so the labels must follow the lines to stay legible. Lines and labels go through Canvas::put,
 * which wraps columns and drops rows outside the picture, so they may run across the left and
 * right edges. Line widths and letter sizes grow with the picture's width.
 */
#include "render/TestPattern.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace gyrelle::render {

using namespace imagefiles;

namespace {

// 5 × 7 glyphs, one row a byte, the leftmost column the highest of 5 bits.
struct Glyph {
    char c;
    std::array<uint8_t, 7> rows;
};
// A row of 0x11 is 10001, the two outer columns lit; 0x04 is 00100, the middle one.
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}}, {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
};

// Null for a character without a glyph; text() then leaves its cell blank but still moves on by
// one cell.
const Glyph* glyphOf(char c)
{
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return &g;
    return nullptr;
}

struct Canvas {
    // The raster is borrowed, so it must outlive the canvas; w and h have to be its own size, as
    // put checks against them alone.
    Raster& r;
    int32_t w, h;

    void put(int32_t x, int32_t y, std::array<uint8_t, 3> colour)
    {
        if (y < 0 || y >= h) return;
        // The remainder keeps its sign in C++, hence the second step: with w = 4096, x = -3 stays
        // -3 at first, then becomes 4093.
        x = ((x % w) + w) % w;
        std::copy(colour.begin(), colour.end(), r.row(uint32_t(y)) + 3 * size_t(x));
    }
    // Text centred on (cx, cy), `scale` pixels a font pixel, on a dark box so
    // that it reads over the lines.
    void text(const std::string& s, double cx, double cy, int32_t scale, std::array<uint8_t, 3> colour)
    {
        // A character cell is 6 font pixels, 5 of glyph and 1 of space, and the last space is
        // dropped: "270" at scale 4 is 3 × 24 − 4 = 68 pixels wide and 28 high.
        const int32_t tw = int32_t(s.size()) * 6 * scale - scale, th = 7 * scale;
        const int32_t x0 = int32_t(std::lround(cx)) - tw / 2, y0 = int32_t(std::lround(cy)) - th / 2;
        for (int32_t y = -scale; y < th + scale; ++y)
            for (int32_t x = -scale; x < tw + scale; ++x) put(x0 + x, y0 + y, {20, 22, 30});
        for (size_t i = 0; i < s.size(); ++i) {
            const Glyph* g = glyphOf(s[i]);
            if (!g) continue;
            for (int32_t row = 0; row < 7; ++row)
                for (int32_t col = 0; col < 5; ++col)
                    if (g->rows[size_t(row)] & (0x10 >> col))
                        for (int32_t dy = 0; dy < scale; ++dy)
                            for (int32_t dx = 0; dx < scale; ++dx)
                                put(x0 + int32_t(i) * 6 * scale + col * scale + dx, y0 + row * scale + dy, colour);
        }
    }
};

} // namespace

Raster TestPattern(int32_t width)
{
    RasterForm form;
    // At least 2 columns, so that the height, half the width rounded down, is never 0.
    form.width = uint32_t(std::max(width, 2));
    form.height = form.width / 2;
    form.layout = {ColourModel::Rgb, 8, SampleKind::Unsigned};
    Raster r = Raster::uninitialised(form);
    const int32_t w = int32_t(form.width), h = int32_t(form.height);
    const double perDegreeX = w / 360.0, perDegreeY = h / 180.0;
    const int32_t line = std::max(1, w / 2048);
    // Background: a slow shade from the north pole (lighter) to the south,
    // so up and down differ even where no label shows.
    for (int32_t y = 0; y < h; ++y) {
        // 70 in the top row down to 30 in the bottom one; the max keeps a picture of one row from
        // dividing by zero.
        const uint8_t shade = uint8_t(70 - 40 * y / std::max(h - 1, 1));
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = r.row(uint32_t(y)) + 3 * size_t(x);
            p[0] = uint8_t(shade / 2);
            p[1] = uint8_t(shade / 2 + 10);
            p[2] = shade;
        }
    }
    Canvas canvas{r, w, h};
    // Meridians (l = 180 − x / perDegreeX) and parallels.
    for (int l = 0; l < 360; l += 15) {
        // l = 0 falls in the middle and l = 180 at column 0; beyond 180 x is negative and put
        // wraps it, so l = 270 lands three quarters across.
        const double x = (180 - l) * perDegreeX;
        const bool major = l % 90 == 0;
        const std::array<uint8_t, 3> colour = l == 0 ? std::array<uint8_t, 3>{80, 230, 80}
                                              : major ? std::array<uint8_t, 3>{230, 230, 230}
                                                      : std::array<uint8_t, 3>{140, 140, 150};
        for (int32_t y = 0; y < h; ++y)
            for (int32_t k = 0; k < (major ? 2 * line : line); ++k) canvas.put(int32_t(std::floor(x)) + k - line / 2, y, colour);
    }
    for (int b = -75; b <= 75; b += 15) {
        const double y = (90 - b) * perDegreeY;
        const std::array<uint8_t, 3> colour = b == 0 ? std::array<uint8_t, 3>{240, 60, 60} : std::array<uint8_t, 3>{140, 140, 150};
        for (int32_t x = 0; x < w; ++x)
            for (int32_t k = 0; k < (b == 0 ? 2 * line : line); ++k) canvas.put(x, int32_t(std::floor(y)) + k - line / 2, colour);
    }
    const int32_t scale = std::max(1, w / 1024);
    const std::array<uint8_t, 3> white{255, 255, 255}, yellow{255, 220, 60}, cyan{90, 220, 255};
    // Longitudes just above the equator and parallels ±45° and +70°; latitudes on
    // the meridians 0, 90, 180 and 270, where no longitude is written.
    for (int l = 0; l < 360; l += 15)
        for (int b : {-45, 0, 45, 70}) {
            if (b == 70 && l % 30 != 0) continue;
            // Ten font pixels right of the meridian and 4 degrees north of the parallel, to sit
            // beside the lines and not on them.
            canvas.text(std::to_string(l), (180 - l) * perDegreeX + 5 * scale * 2, (90 - b - 4) * perDegreeY, scale, white);
        }
    for (int b = -75; b <= 75; b += 15) {
        if (b == 0) continue;
        std::string label = std::to_string(b);
        if (b > 0)
            label.insert(label.begin(), '+');
        for (int l : {0, 90, 180, 270})
            canvas.text(label, (180 - l) * perDegreeX, (90 - b) * perDegreeY, scale, cyan);
    }
    // The horizon's cardinal points, large, below the equator.
    const int32_t big = scale * 3;
    // S comes twice, for both ends; put takes column w to column 0, so the letter straddles the
    // edge, its left half at the right end of the picture.
    const struct {
        const char* name;
        double x;
    } cardinal[] = {{"N", 0.5}, {"E", 0.75}, {"S", 0.0}, {"S", 1.0}, {"W", 0.25}};
    for (const auto& c : cardinal) canvas.text(c.name, c.x * w, h / 2.0 + 7 * perDegreeY, big, yellow);
    // The sky's axes.
    const struct {
        const char* name;
        double x, y;
    } axes[] = {{"+X", 0.5, 0.5}, {"+Y", 0.25, 0.5}, {"-X", 0.0, 0.5}, {"-X", 1.0, 0.5}, {"-Y", 0.75, 0.5}};
    for (const auto& a : axes) canvas.text(a.name, a.x * w, a.y * h + 22 * perDegreeY, scale * 2, white);
    // Five degrees in from each pole, and halfway between the meridians that carry the other axes.
    for (double x : {0.125, 0.375, 0.625, 0.875}) {
        canvas.text("+Z", x * w, 5 * perDegreeY, scale * 2, white);
        canvas.text("-Z", x * w, h - 5 * perDegreeY, scale * 2, white);
    }
    return r;
}

} // namespace gyrelle::render
