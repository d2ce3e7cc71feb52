// The copier must leave exactly the bytes that setPixel(pixel()) leaves, in
// every pair of formats, for positions inside and outside both bitmaps.
#include "platform/PixelCopier.h"
#include "platform/BmpFormats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

using namespace gyrelle;
using namespace gyrelle::test;

// Both destinations start with the same random content and get the same copies, one through
// setPixel(pixel()), one through the copier. Pixels that no copy touches must therefore match too.
// The seeds are fixed, so a failure repeats.
TEST(PixelCopier, MatchesPerPixelCopyForEveryPairOfFormats)
{
    const std::vector<FormatCase> formats = everyFormat();
    uint32_t seed = 1;
    for (const FormatCase& from : formats) {
        for (const FormatCase& to : formats) {
            SCOPED_TRACE(from.name + " -> " + to.name);
            const Bitmap src = randomBitmap(from.recipe, 13, 7, seed++);
            Bitmap expected = randomBitmap(to.recipe, 11, 9, seed++);
            Bitmap actual = expected;
            const PixelCopier copier(src, actual);
            std::mt19937 r(seed++);
            // The range reaches past every edge of the 13 × 7 source and the 11 × 9 destination.
            // Of its 19 × 19 positions 99 lie inside the destination, so 3000 copies write each
            // pixel about eight times.
            std::uniform_int_distribution<int32_t> coord(-3, 15);
            for (int i = 0; i < 3000; ++i) {
                const int32_t sx = coord(r), sy = coord(r), dx = coord(r), dy = coord(r);
                expected.setPixel(dx, dy, src.pixel(sx, sy));
                copier.copy(sx, sy, dx, dy);
            }
            ASSERT_EQ(rawRows(actual), rawRows(expected));
        }
    }
}

TEST(PixelCopier, ExtremeCoordinatesAreOutside)
{
    // Index 8 has to stay the 24-bit entry of everyFormat(); the tests here rely on that order.
    const Bitmap src = randomBitmap(everyFormat()[8].recipe, 4, 4, 1); // 24 bits
    Bitmap dst = randomBitmap(everyFormat()[8].recipe, 4, 4, 2);
    const std::vector<uint8_t> before = rawRows(dst);
    const PixelCopier copier(src, dst);
    // -1 and 4 are the nearest positions outside a 4 × 4 bitmap; the two extremes would overflow
    // an offset computed in 32 bits before the range check.
    for (int32_t v : {INT32_MIN, -1, 4, INT32_MAX}) {
        copier.copy(0, 0, v, 0);
        copier.copy(0, 0, 0, v);
    }
    EXPECT_EQ(rawRows(dst), before);
    // The two sides differ: a copy to an outside position is dropped, but one from an outside
    // position writes black.
    copier.copy(INT32_MIN, INT32_MAX, 1, 1);
    EXPECT_EQ(dst.pixel(1, 1), kBlack);
}

TEST(PixelCopier, ColumnRangesOnByteBoundariesCanBeWrittenByTwoThreads)
{
    for (const FormatCase& f : everyFormat()) {
        SCOPED_TRACE(f.name);
        const Bitmap src = randomBitmap(f.recipe, 37, 19, 11);
        Bitmap sequential = randomBitmap(f.recipe, 37, 19, 12);
        Bitmap parallel = sequential;
        // Columns run to 40 and rows to 22, past the 37 × 19 source, so both threads also copy
        // from outside it.
        const auto sourceOf = [](int32_t x, int32_t y) { return std::pair<int32_t, int32_t>{(x * 7 + y) % 41, (y * 3 + x) % 23}; };
        const PixelCopier one(src, sequential);
        for (int32_t x = 0; x < 37; ++x)
            for (int32_t y = 0; y < 19; ++y)
                one.copy(sourceOf(x, y).first, sourceOf(x, y).second, x, y);

        const PixelCopier shared(src, parallel);
        const int step = PixelCopier::columnsPerByte(parallel);
        // The split is rounded down to a whole byte, since two threads changing different bits of
        // one byte could lose a write. At 1 bit per pixel 18 becomes 16; at 4 bits and above it
        // stays 18.
        const int32_t split = (37 / 2) / step * step;
        auto run = [&](int32_t begin, int32_t end) {
            for (int32_t x = begin; x < end; ++x)
                for (int32_t y = 0; y < 19; ++y)
                    shared.copy(sourceOf(x, y).first, sourceOf(x, y).second, x, y);
        };
        std::thread a(run, 0, split), b(run, split, 37);
        a.join();
        b.join();
        EXPECT_EQ(rawRows(parallel), rawRows(sequential));
    }
}

TEST(PixelCopier, ColumnsPerByte)
{
    // 8 divided by the bits per pixel, and 1 once a pixel fills whole bytes; the bitmap's own
    // width plays no part.
    EXPECT_EQ(PixelCopier::columnsPerByte(Bitmap::filled(1, 1, 1, kBlack)), 8);
    EXPECT_EQ(PixelCopier::columnsPerByte(Bitmap::filled(1, 1, 4, kBlack)), 2);
    for (int bits : {8, 16, 24, 32})
        EXPECT_EQ(PixelCopier::columnsPerByte(Bitmap::filled(1, 1, bits, kBlack)), 1);
}

// A source whose rows lie elsewhere, stored bottom-up (a BMP file's pages:
// the row step is negative), reads as the bitmap's own rows do, through
// copy() in every format and copyRow()'s 24-bit path, inside and outside.
TEST(PixelCopier, RowsStoredBottomUpElsewhereReadAsTheBitmapsOwn)
{
    for (const FormatCase& f : everyFormat()) {
        SCOPED_TRACE(f.name);
        const Bitmap src = randomBitmap(f.recipe, 13, 7, 21);
        std::vector<uint8_t> stored(src.stride() * size_t(src.height()));
        for (int32_t y = 0; y < src.height(); ++y)
            std::memcpy(stored.data() + size_t(src.height() - 1 - y) * src.stride(), src.row(y), src.stride());
        // The pointer is to picture row 0, which lies last in the buffer: of 7 rows it starts at 6
        // strides, and each step goes one stride back, so row 6 is at the start. It points into
        // stored, which must stay alive and unresized while the copier reads.
        const BitmapRows rows{&src, stored.data() + size_t(src.height() - 1) * src.stride(), -ptrdiff_t(src.stride())};

        Bitmap expected = randomBitmap(everyFormat()[8].recipe, 11, 9, 22); // 24 bits: copyRow's fast path
        Bitmap actual = expected;
        const PixelCopier own(src, expected), elsewhere(rows, actual);
        int32_t columns[11], sourceRows[11];
        // Each copier keeps one state over all its rows, and both are flushed before the
        // destinations are compared.
        PixelCopier::RowState ownState, elsewhereState;
        for (int32_t y = 0; y < 9; ++y) {
            for (int32_t i = 0; i < 11; ++i) {
                columns[i] = (i * 5 + y) % 16 - 1; // -1 … 14: some outside
                // Rows run from -1 to 8, of which -1, 7 and 8 lie outside the 7-row source. For y
                // = 0, i = 0 gives column -1 and row -1, i = 1 column 4 and row 0.
                sourceRows[i] = (i + y * 3) % 10 - 1;
            }
            own.copyRow({y, 0, 11, columns, sourceRows}, ownState);
            elsewhere.copyRow({y, 0, 11, columns, sourceRows}, elsewhereState);
        }
        own.flush(ownState);
        elsewhere.flush(elsewhereState);
        ASSERT_EQ(rawRows(actual), rawRows(expected));
    }
}
