// The pieced deflate stream is one valid zlib stream: zlib inflates it (and
// checks its Adler-32) to exactly what went in, whatever the cut.
#include "imagefiles/PieceDeflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <vector>

namespace gyrelle::imagefiles::testing {
namespace {

std::vector<uint8_t> Sample(size_t size)
{
    // Runs, repeats at long distance and noise: matches that cross pieces.
    std::vector<uint8_t> v(size);
    uint32_t s = 12345;
    for (size_t i = 0; i < size; ++i) {
        s = s * 1103515245u + 12345u;
        v[i] = i % 5000 < 2500 ? uint8_t(i / 7) : i >= 20000 && (s >> 28) < 12 ? v[i - 20000] : uint8_t(s >> 24);
    }
    return v;
}

TEST(PieceDeflate, JoinedPiecesInflateToTheInput)
{
    const std::vector<uint8_t> data = Sample(300000);
    struct Cut {
        std::optional<int> level; // none: the fast deflate
        std::vector<size_t> calls; // bytes per deflate() call
        size_t piece;
        unsigned threads;
    };
    const Cut cuts[] = {
        {6, {300000}, 32768, 2},               // many pieces in one call
        {1, {1000, 299000}, 65536, 3},          // a short first call: a window of less than 32 KiB
        {9, {100000, 100000, 100000}, 40000, 2}, // windows carried from call to call
        {0, {300000}, 100000, 1},               // stored blocks
        {6, {299999, 1}, 1 << 20, 2},           // a last call of one byte
        {6, {300000, 0}, 1 << 20, 2},           // an empty last call
        {std::nullopt, {300000}, 32768, 2},
        {std::nullopt, {1000, 299000}, 65536, 3},
        {std::nullopt, {100000, 100000, 100000}, 40000, 2},
        {std::nullopt, {300000, 0}, 1 << 20, 2},
    };
    for (const Cut& c : cuts) {
        PieceDeflate d(c.level);
        std::vector<uint8_t> stream = d.header();
        size_t at = 0;
        for (size_t i = 0; i < c.calls.size(); ++i) {
            for (const auto& piece :
                 d.deflate(data.data() + at, c.calls[i], i + 1 == c.calls.size(), c.piece, c.threads))
                stream.insert(stream.end(), piece.begin(), piece.end());
            at += c.calls[i];
        }
        const std::vector<uint8_t> trailer = d.trailer();
        stream.insert(stream.end(), trailer.begin(), trailer.end());

        std::vector<uint8_t> back(data.size() + 10);
        uLongf length = uLongf(back.size());
        ASSERT_EQ(uncompress(back.data(), &length, stream.data(), uLong(stream.size())), Z_OK) << c.level.value_or(-1);
        back.resize(length);
        EXPECT_TRUE(back == data) << c.level.value_or(-1);
    }
}

TEST(PieceDeflate, PrimingKeepsTheSizeOfOneStream)
{
    const std::vector<uint8_t> data = Sample(1 << 20);
    PieceDeflate d(6);
    size_t pieced = 0;
    for (const auto& piece : d.deflate(data.data(), data.size(), true, 65536, 2))
        pieced += piece.size();
    uLongf whole = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(whole);
    ASSERT_EQ(compress2(out.data(), &whole, data.data(), uLong(data.size()), 6), Z_OK);
    // Sixteen pieces cost little more than their sync markers.
    EXPECT_LT(double(pieced), double(whole) * 1.01 + 16 * 6);

    // The same of the fast deflate, against itself in one piece.
    PieceDeflate fast(std::nullopt), fastWhole(std::nullopt);
    size_t fastPieced = 0, fastOne = 0;
    for (const auto& piece : fast.deflate(data.data(), data.size(), true, 65536, 2))
        fastPieced += piece.size();
    for (const auto& piece : fastWhole.deflate(data.data(), data.size(), true, data.size(), 1))
        fastOne += piece.size();
    EXPECT_LT(double(fastPieced), double(fastOne) * 1.01 + 16 * 6);
}

} // namespace
} // namespace gyrelle::imagefiles::testing
