#include "imagefiles/PieceDeflate.h"

#include "imagefiles/FastDeflate.h"

#include "platform/ParallelFor.h"
#include "platform/Exceptions.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace gyrelle::imagefiles {

namespace {

constexpr size_t kWindow = 32768;

struct Deflater {
    z_stream z{};
    explicit Deflater(int level)
    {
        // Raw deflate: the pieces carry no header or trailer of their own.
        if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw EOutOfMemory();
    }
    ~Deflater() { deflateEnd(&z); }
};

std::vector<uint8_t> deflatePiece(int level, const uint8_t* dictionary, size_t dictionarySize, const uint8_t* data,
                                  size_t size, bool final)
{
    Deflater d(level);
    if (dictionarySize > 0 && deflateSetDictionary(&d.z, dictionary, uInt(dictionarySize)) != Z_OK)
        throw EOutOfMemory();
    // The bound of one call, and room for the sync flush's empty block.
    std::vector<uint8_t> out(deflateBound(&d.z, uLong(size)) + 16);
    d.z.next_in = const_cast<uint8_t*>(data);
    d.z.avail_in = uInt(size);
    d.z.next_out = out.data();
    d.z.avail_out = uInt(out.size());
    const int flush = final ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        const int status = deflate(&d.z, flush);
        if (status == Z_STREAM_END)
            break;
        if (status != Z_OK && status != Z_BUF_ERROR)
            throw EOutOfMemory();
        if (d.z.avail_out == 0) {
            // More to come than the bound allowed for: grow and go on.
            const size_t used = out.size();
            out.resize(used * 2);
            d.z.next_out = out.data() + used;
            d.z.avail_out = uInt(out.size() - used);
            continue;
        }
        if (!final && d.z.avail_in == 0)
            break; // flushed to a byte boundary with room to spare: complete
    }
    out.resize(out.size() - d.z.avail_out);
    return out;
}

} // namespace

std::vector<uint8_t> PieceDeflate::header() const
{
    // CMF 0x78 (deflate, 32 KiB window); FLEVEL as zlib sets it, FCHECK to
    // make the pair a multiple of 31.
    const int level = level_.value_or(1);
    const int flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    const unsigned cmf = 0x78, flg0 = unsigned(flevel) << 6;
    const unsigned flg = flg0 + (31 - (cmf * 256 + flg0) % 31) % 31;
    return {uint8_t(cmf), uint8_t(flg)};
}

std::vector<std::vector<uint8_t>> PieceDeflate::deflate(const uint8_t* data, size_t size, bool last,
                                                        size_t pieceBytes, unsigned threads)
{
    pieceBytes = std::max<size_t>(pieceBytes, kWindow);
    const size_t count = std::max<size_t>(1, (size + pieceBytes - 1) / pieceBytes);
    std::vector<std::vector<uint8_t>> pieces(count);
    std::vector<unsigned long> adlers(count);
    // The first piece's dictionary is the window kept from before, joined
    // with nothing: later pieces take theirs from `data` itself, except where
    // a piece starts within 32 KiB of `data`'s start (pieces are at least
    // 32 KiB, so only the first does).
    const std::vector<uint8_t> before = window_;
    parallelFor(count, threads, [&](int64_t k, unsigned) {
        const size_t start = k * pieceBytes;
        const size_t length = std::min(pieceBytes, size - std::min(size, start));
        const uint8_t* dictionary = k == 0 ? before.data() : data + start - kWindow;
        const size_t dictionarySize = k == 0 ? before.size() : kWindow;
        const bool final = last && size_t(k) + 1 == count;
        pieces[k] = level_ ? deflatePiece(*level_, dictionary, dictionarySize, data + start, length, final)
                           : fastDeflatePiece(dictionary, dictionarySize, data + start, length, final);
        adlers[k] = adler32(adler32(0L, Z_NULL, 0), data + start, uInt(length));
    });
    for (size_t k = 0; k < count; ++k) {
        const size_t start = k * pieceBytes;
        const size_t length = std::min(pieceBytes, size - std::min(size, start));
        adler_ = adler32_combine(adler_, adlers[k], z_off_t(length));
    }
    // Keep the last 32 KiB for the next call.
    if (size >= kWindow) {
        window_.assign(data + size - kWindow, data + size);
    } else {
        window_.insert(window_.end(), data, data + size);
        if (window_.size() > kWindow)
            window_.erase(window_.begin(), window_.end() - kWindow);
    }
    return pieces;
}

std::vector<uint8_t> PieceDeflate::trailer() const
{
    return {uint8_t(adler_ >> 24), uint8_t(adler_ >> 16), uint8_t(adler_ >> 8), uint8_t(adler_)};
}

} // namespace gyrelle::imagefiles
