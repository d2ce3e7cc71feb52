#pragma once
// One zlib stream made of pieces deflated independently, on as many threads:
// each piece is primed with the 32 KiB of data before it (so it may refer
// back exactly as one long stream would), and all but the last end on a byte
// boundary without a final block, so that the pieces joined are one valid
// stream. The Adler-32 of the whole is combined from the pieces'.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace gyrelle::imagefiles {

class PieceDeflate {
public:
    // A zlib level, or none for the fast deflate (FastDeflate.h).
    explicit PieceDeflate(std::optional<int> level) : level_(level) {}

    // The stream's two header bytes.
    std::vector<uint8_t> header() const;

    // Deflates `data` as the next part of the stream, cut into pieces of about
    // `pieceBytes`, on up to `threads` threads; `last` ends the stream's
    // deflate data. Returns the pieces' compressed bytes, in order.
    std::vector<std::vector<uint8_t>> deflate(const uint8_t* data, size_t size, bool last, size_t pieceBytes,
                                              unsigned threads);

    // The four trailer bytes (Adler-32 of everything given, big-endian).
    std::vector<uint8_t> trailer() const;

private:
    std::optional<int> level_;
    unsigned long adler_ = 1;
    std::vector<uint8_t> window_; // the last 32 KiB given so far
};

} // namespace gyrelle::imagefiles
