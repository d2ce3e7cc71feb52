// PNG out: the chunks are written here (signature, IHDR, PLTE, tRNS, IDAT,
// IEND), the pixel data deflated in pieces on every core (PieceDeflate).
// Rows gather in a batch of about 16 MiB, are filtered (in parallel: a row's
// filter looks only at the unfiltered row above), deflated and written.
#include "imagefiles/Codecs.h"
#include "imagefiles/ParallelTasks.h"
#include "imagefiles/PieceDeflate.h"
#include "imagefiles/RowPacking.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace gyrelle::imagefiles {

namespace {

constexpr int kDefaultLevel = 6;
constexpr size_t kBatchBytes = size_t(16) << 20;

void put32(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x >> 24));
    v.push_back(uint8_t(x >> 16));
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}

void writeChunk(FileSink& sink, const char* type, const uint8_t* data, size_t size)
{
    uint8_t head[8] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size),
                       uint8_t(type[0]), uint8_t(type[1]), uint8_t(type[2]), uint8_t(type[3])};
    uLong crc = crc32(0L, head + 4, 4);
    // crc32 takes uInt lengths: long data in pieces.
    for (size_t at = 0; at < size;) {
        const size_t n = std::min<size_t>(size - at, 1u << 30);
        crc = crc32(crc, data + at, uInt(n));
        at += n;
    }
    const uint8_t tail[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    sink.write(head, 8);
    if (size > 0)
        sink.write(data, size);
    sink.write(tail, 4);
}

void writeChunk(FileSink& sink, const char* type, const std::vector<uint8_t>& data)
{
    writeChunk(sink, type, data.data(), data.size());
}

inline uint8_t paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// One row's filter chosen as libpng chooses by default: the type whose
// output has the smallest sum of bytes taken as signed magnitudes.
void filterRow(const uint8_t* row, const uint8_t* above, size_t length, size_t bpp, bool adaptive, uint8_t* out)
{
    if (!adaptive) {
        out[0] = 0;
        std::memcpy(out + 1, row, length);
        return;
    }
    auto magnitude = [](uint8_t v) { return unsigned(v < 128 ? v : 256 - v); };
    unsigned long sums[5] = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < length; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = above[i];
        const int c = i >= bpp ? above[i - bpp] : 0;
        const int x = row[i];
        sums[0] += magnitude(uint8_t(x));
        sums[1] += magnitude(uint8_t(x - a));
        sums[2] += magnitude(uint8_t(x - b));
        sums[3] += magnitude(uint8_t(x - ((a + b) >> 1)));
        sums[4] += magnitude(uint8_t(x - paeth(a, b, c)));
    }
    const int type = int(std::min_element(sums, sums + 5) - sums);
    out[0] = uint8_t(type);
    uint8_t* o = out + 1;
    for (size_t i = 0; i < length; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = above[i];
        const int c = i >= bpp ? above[i - bpp] : 0;
        const int x = row[i];
        switch (type) {
        case 0: o[i] = uint8_t(x); break;
        case 1: o[i] = uint8_t(x - a); break;
        case 2: o[i] = uint8_t(x - b); break;
        case 3: o[i] = uint8_t(x - ((a + b) >> 1)); break;
        default: o[i] = uint8_t(x - paeth(a, b, c)); break;
        }
    }
}

class PngWriter final : public RowWriter {
public:
    PngWriter(FileSink& sink, const RasterForm& form, const WriteSettings& settings)
        : sink_(sink), form_(form), deflate_(settings.level.value_or(kDefaultLevel)),
          threads_(settings.threads ? settings.threads : codecThreads())
    {
        const PixelLayout& l = form.layout;
        packed_ = packedRowBytes(form);
        bpp_ = std::max<size_t>(1, size_t(l.channels() * l.bitsPerSample / 8));
        // Palette and narrow pictures compress best unfiltered (libpng's rule too).
        adaptive_ = l.model != ColourModel::Palette && l.bitsPerSample >= 8;
        batchRows_ = uint32_t(std::clamp<size_t>(kBatchBytes / (packed_ + 1), 1, form.height));
        batch_.resize(size_t(batchRows_) * packed_);
        above_.assign(packed_, 0);

        static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        sink_.write(signature, 8);
        std::vector<uint8_t> ihdr;
        put32(ihdr, form.width);
        put32(ihdr, form.height);
        static const uint8_t colourTypes[] = {0, 4, 2, 6, 3}; // by ColourModel
        ihdr.insert(ihdr.end(), {uint8_t(l.bitsPerSample), colourTypes[int(l.model)], 0, 0, 0});
        writeChunk(sink_, "IHDR", ihdr);
        if (l.model == ColourModel::Palette) {
            std::vector<uint8_t> plte, trns;
            for (const PaletteEntry& e : form.palette) {
                plte.insert(plte.end(), {uint8_t(e.red / 257), uint8_t(e.green / 257), uint8_t(e.blue / 257)});
                trns.push_back(uint8_t(e.alpha / 257));
            }
            while (!trns.empty() && trns.back() == 255)
                trns.pop_back();
            writeChunk(sink_, "PLTE", plte);
            if (!trns.empty())
                writeChunk(sink_, "tRNS", trns);
        } else if (form.transparentColour && !hasAlpha(l.model)) {
            std::vector<uint8_t> trns;
            for (uint16_t v : *form.transparentColour)
                trns.insert(trns.end(), {uint8_t(v >> 8), uint8_t(v)});
            writeChunk(sink_, "tRNS", trns);
        }
        writeChunk(sink_, "IDAT", deflate_.header());
    }

    void writeRows(const uint8_t* rows, size_t stride, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i) {
            packRow(form_, rows + size_t(i) * stride, batch_.data() + size_t(pending_) * packed_, true);
            if (++pending_ == batchRows_)
                flushBatch(false);
        }
        written_ += count;
    }

    void finish() override
    {
        if (written_ != form_.height)
            throw Exception("PNG writer: " + std::to_string(written_) + " rows given for "
                            + std::to_string(form_.height));
        flushBatch(true);
        writeChunk(sink_, "IDAT", deflate_.trailer());
        writeChunk(sink_, "IEND", nullptr, 0);
    }

private:
    void flushBatch(bool last)
    {
        const size_t line = packed_ + 1;
        filtered_.resize(size_t(pending_) * line);
        const uint32_t rows = pending_;
        constexpr uint32_t kRowsPerTask = 16;
        runTasks((rows + kRowsPerTask - 1) / kRowsPerTask, threads_, [&](size_t task, unsigned) {
            const uint32_t end = std::min<uint32_t>(rows, uint32_t(task + 1) * kRowsPerTask);
            for (uint32_t r = uint32_t(task) * kRowsPerTask; r < end; ++r) {
                const uint8_t* above = r == 0 ? above_.data() : batch_.data() + size_t(r - 1) * packed_;
                filterRow(batch_.data() + size_t(r) * packed_, above, packed_, bpp_, adaptive_,
                          filtered_.data() + size_t(r) * line);
            }
        });
        if (rows > 0)
            std::memcpy(above_.data(), batch_.data() + size_t(rows - 1) * packed_, packed_);
        // Pieces of at least 256 KiB, several per thread so that they even out.
        const size_t pieceBytes = std::max<size_t>(size_t(256) << 10, filtered_.size() / (size_t(threads_) * 4));
        const auto pieces = deflate_.deflate(filtered_.data(), filtered_.size(), last, pieceBytes, threads_);
        for (const std::vector<uint8_t>& piece : pieces)
            if (!piece.empty())
                writeChunk(sink_, "IDAT", piece);
        pending_ = 0;
    }

    FileSink& sink_;
    RasterForm form_;
    PieceDeflate deflate_;
    unsigned threads_;
    size_t packed_ = 0; // bytes of a packed row, without its filter byte
    size_t bpp_ = 1;    // the distance the filters look back
    bool adaptive_ = true;
    uint32_t batchRows_ = 1;
    uint32_t pending_ = 0; // rows in the batch
    uint32_t written_ = 0;
    std::vector<uint8_t> batch_;    // packed rows
    std::vector<uint8_t> above_;    // the packed row before the batch (zeros above the first)
    std::vector<uint8_t> filtered_; // filter byte and filtered row, each row
};

} // namespace

std::unique_ptr<RowWriter> startPng(FileSink& sink, const RasterForm& form, const WriteSettings& settings)
{
    return std::make_unique<PngWriter>(sink, form, settings);
}

} // namespace gyrelle::imagefiles
